// Label sheets: each fits its page, found by name in any case.
#include "documents/LabelTemplates.h"

#include <gtest/gtest.h>

using namespace documents;

namespace {

TEST(LabelTemplates, SheetsFitTheirPages)
{
    const std::vector<LabelTemplate>& list = labelTemplates();
    ASSERT_EQ(list.size(), 5u);
    for (const LabelTemplate& t : list) {
        const QRectF page(QPointF(0, 0), t.page);
        const QRectF last = t.cell(t.perPage());
        EXPECT_TRUE(page.contains(t.cell(1)) && page.contains(last)) << t.name.toStdString();
        // Centred sheets: the same margin on both sides.
        EXPECT_NEAR(t.cell(1).left(), t.page.width() - last.right(), 0.01) << t.name.toStdString();
        EXPECT_EQ(findLabelTemplate(t.name.toUpper()), &t);
    }
    EXPECT_EQ(findLabelTemplate(QStringLiteral("a4")), nullptr);
    const LabelTemplate* t = findLabelTemplate(QStringLiteral("a4-4x10"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->cell(6), QRectF(52.5, 29.7, 52.5, 29.7)); // row 2, column 2
}

} // namespace
