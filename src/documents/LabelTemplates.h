#pragma once
// Label sheets: the page, the grid of labels on it, and the margin kept clear inside each
// label (a cut or a printer's feed is never exact). Lengths in millimetres.
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace documents {

struct LabelTemplate {
    QString name; // as the command line takes it: "a4-3x8"
    QString description; // Hungarian, for lists and menus
    QSizeF page; // mm
    int columns = 1, rows = 1;
    QSizeF label; // mm
    double left = 0, top = 0; // the first label's corner on the page
    double gapX = 0, gapY = 0; // between neighbouring labels
    double inset = 2; // kept clear inside each label

    int perPage() const { return columns * rows; }
    // Position 1..perPage(), left to right, then top to bottom.
    QRectF cell(int position) const;
};

const std::vector<LabelTemplate>& labelTemplates();
// nullptr for an unknown name (case is ignored).
const LabelTemplate* findLabelTemplate(const QString& name);
const LabelTemplate& defaultLabelTemplate();

} // namespace documents
