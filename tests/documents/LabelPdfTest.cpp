// Label pages: how many pages a run fills, the next free position, codes left without a bar.
#include "documents/Documents.h"

#include <gtest/gtest.h>

using namespace documents;

namespace {

TEST(Labels, PagesAndTheNextFreePosition)
{
    const LabelTemplate& sheet = *findLabelTemplate(QStringLiteral("a4-3x7")); // 21 a sheet
    const struct {
        int count, start, pages, next;
    } cases[] = {{1, 1, 1, 2}, {21, 1, 1, 1}, {22, 1, 2, 2}, {5, 18, 2, 2}, {4, 18, 1, 1}, {3, 21, 2, 3}};
    // Three labels from position 21 put one on the first sheet and two on the second, so 3 is
    // next. Four from 18 end exactly on 21, so the position wraps to 1 without a further page.
    for (const auto& c : cases) {
        std::vector<Item> items(size_t(c.count), Item{1, QStringLiteral("Alma"), 1, 100, {}});
        LabelsOutcome o;
        const QByteArray pdf = labelsPdf(items, sheet, c.start, &o);
        EXPECT_EQ(o.labels, c.count);
        EXPECT_EQ(o.pages, c.pages) << c.count << " from " << c.start;
        EXPECT_EQ(o.nextPosition, c.next) << c.count << " from " << c.start;
        // Three possible characters after Page are tried, so that /Type /Pages is not counted.
        EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "),
                  c.pages);
    }
    std::vector<Item> bad{{1, QStringLiteral("A"), 1, 1, QStringLiteral("5901234123458")},
                          {2, QStringLiteral("B"), 1, 1, QStringLiteral("5901234123457")},
                          {3, QStringLiteral("C"), 1, 1, {}}};
    LabelsOutcome o;
    labelsPdf(bad, sheet, 1, &o);
    // Only A counts: B is valid, and C has no code to be wrong.
    EXPECT_EQ(o.withoutBarcode, 1);
}

} // namespace
