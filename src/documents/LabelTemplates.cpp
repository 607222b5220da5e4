/*
 * Holds the list of known label sheets and works out where a label lies on its page. Callers pick
 * a sheet by name or take the default, then ask it for the rectangle of each position, in
 * millimetres from the page's corner.
 */
#include "documents/LabelTemplates.h"

namespace documents {

QRectF LabelTemplate::cell(int position) const
{
    // Positions count from 1, the grid from 0. On a4-3x7 position 5 gives column 1, row 1, so its
    // corner is at 7.25 + 66 = 73.25 mm across and 15.15 + 38.1 = 53.25 mm down.
    const int i = position - 1;
    const int col = i % columns, row = i / columns;
    return QRectF(left + col * (label.width() + gapX), top + row * (label.height() + gapY), label.width(),
                  label.height());
}

const std::vector<LabelTemplate>& labelTemplates()
{
    // The values below follow the member order of LabelTemplate; an entry that leaves out the last
    // one keeps the default inset of 2 mm.
    const QSizeF a4(210, 297);
    // Sheets centred on A4 as they are sold; the roll has one label a page. Sheets whose labels
    // reach the paper's edge keep more clear: printers do not print to the edge.
    static const std::vector<LabelTemplate> list{
        {QStringLiteral("a4-3x8"),
         QStringLiteral("A4, 3×8 címke, 70×37 mm"),
         a4,
         3,
         8,
         {70, 37},
         0,
         0.5,
         0,
         0,
         3},
        {QStringLiteral("a4-3x7"),
         QStringLiteral("A4, 3×7 címke, 63,5×38,1 mm"),
         a4,
         3,
         7,
         {63.5, 38.1},
         7.25,
         15.15,
         2.5,
         0},
        {QStringLiteral("a4-4x10"),
         QStringLiteral("A4, 4×10 címke, 52,5×29,7 mm"),
         a4,
         4,
         10,
         {52.5, 29.7},
         0,
         0,
         0,
         0,
         3},
        {QStringLiteral("a4-2x5"),
         QStringLiteral("A4, 2×5 címke, 105×57 mm"),
         a4,
         2,
         5,
         {105, 57},
         0,
         6,
         0,
         0},
        {QStringLiteral("tekercs-58x40"),
         QStringLiteral("címketekercs, 58×40 mm, oldalanként egy címke"),
         {58, 40},
         1,
         1,
         {58, 40},
         0,
         0,
         0,
         0},
    };
    return list;
}

const LabelTemplate* findLabelTemplate(const QString& name)
{
    // The list is static, so the returned pointer stays valid.
    for (const LabelTemplate& t : labelTemplates())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const LabelTemplate& defaultLabelTemplate()
{
    // The first entry is the default, so reordering the list changes it.
    return labelTemplates().front();
}

} // namespace documents
