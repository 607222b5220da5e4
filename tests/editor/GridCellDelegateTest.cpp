// The grid's own cell painting against the style's item delegate, pixel for pixel: each case is
// painted by both into its own image, and the whole grid is grabbed with each.
#include "editor/GridCellDelegate.h"
#include "editor/PluGrid.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTest>

namespace {

// Wider than the 120-pixel cells and the 150-pixel column it is put in, so it has to be elided
// there.
const QString kLong = QStringLiteral("Őszibarack befőtt üvegben, nagy kiszerelés");

// Where two images differ, as "x,y" of the first differing pixel and how many differ.
QString difference(const QImage& a, const QImage& b)
{
    // Compared first, because the loops below read both images with the bounds of a.
    if (a.size() != b.size())
        return QStringLiteral("sizes %1x%2 and %3x%4")
            .arg(a.width())
            .arg(a.height())
            .arg(b.width())
            .arg(b.height());
    // Doubles as the flag for the first difference: the post-increment in the condition runs for
    // differing pixels only and yields 0 just once, so first is set once while the counting goes
    // on.
    int count = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0)
                first = {x, y};
    // Empty means identical. Callers compare the result with an empty string, so a failure prints
    // where the images part instead of a bare false.
    return count == 0
        ? QString()
        : QStringLiteral("%1 pixels, the first at %2,%3").arg(count).arg(first.x()).arg(first.y());
}

} // namespace

// The stock QStyledItemDelegate serves as the reference, painted in the same run with the same
// style and fonts. No expected picture is stored, so the tests do not depend on one platform's
// look. One test paints single cells with hand-made options, the other lets the view make the
// options itself.
class TestGridCellDelegate : public QObject {
    Q_OBJECT

private slots:
    // Each row is one cell: its text, alignment, width, style state and direction. Widths above
    // zero are pixels, while 0 and -1 are measured from the text.
    void paintsAsTheStyle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("align");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("direction");
        const int plain = QStyle::State_Enabled | QStyle::State_Active;
        const int selected = plain | QStyle::State_Selected;
        const int focused = selected | QStyle::State_HasFocus;
        const int left = Qt::AlignLeft | Qt::AlignVCenter, right = Qt::AlignRight | Qt::AlignVCenter;
        const int centre = Qt::AlignHCenter | Qt::AlignVCenter;
        QTest::newRow("name, left") << "Őszibarack 1 kg" << left << 180 << plain << int(Qt::LeftToRight);
        QTest::newRow("price, right") << "1 234,50" << right << 70 << plain << int(Qt::LeftToRight);
        QTest::newRow("VAT, centred") << "A" << centre << 40 << plain << int(Qt::LeftToRight);
        QTest::newRow("selected") << "Tej 2,8%" << left << 180 << selected << int(Qt::LeftToRight);
        QTest::newRow("current with focus") << "Tej 2,8%" << left << 180 << focused << int(Qt::LeftToRight);
        QTest::newRow("focus, not selected")
            << "12" << right << 60 << int(plain | QStyle::State_HasFocus) << int(Qt::LeftToRight);
        QTest::newRow("inactive selection")
            << "Kenyér" << left << 180 << int(QStyle::State_Enabled | QStyle::State_Selected)
            << int(Qt::LeftToRight);
        QTest::newRow("disabled") << "Kenyér" << left << 180 << int(QStyle::State_None)
                                  << int(Qt::LeftToRight);
        QTest::newRow("elided, left") << kLong << left << 120 << plain << int(Qt::LeftToRight);
        QTest::newRow("elided, right, selected") << kLong << right << 120 << selected << int(Qt::LeftToRight);
        // This row and the next stand on either side of the eliding limit, where a margin wrong by
        // one pixel would show.
        QTest::newRow("barely fits") << "5998877665544" << right << 0 << plain << int(Qt::LeftToRight);
        QTest::newRow("one short") << "5998877665544" << right << -1 << plain << int(Qt::LeftToRight);
        // Four pixels leave less room than the margins take, so the width left for the text is not
        // positive.
        QTest::newRow("narrower than its margins") << "7" << right << 4 << plain << int(Qt::LeftToRight);
        QTest::newRow("empty") << "" << left << 60 << focused << int(Qt::LeftToRight);
        QTest::newRow("right to left") << "Őszibarack" << left << 180 << selected << int(Qt::RightToLeft);
    }

    void paintsAsTheStyle()
    {
        QFETCH(QString, text);
        QFETCH(int, align);
        QFETCH(int, width);
        QFETCH(int, state);
        QFETCH(int, direction);
        editor::PluGrid grid;
        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), text);
        model.setData(model.index(0, 0), align, Qt::TextAlignmentRole);
        const QModelIndex index = model.index(0, 0);
        QStyleOptionViewItem option;
        // Fills in the palette, state, direction and font from the grid. The state and direction
        // of the data row therefore have to be set after this call, or they would be overwritten.
        option.initFrom(&grid);
        option.widget = &grid;
        option.font = grid.font();
        option.fontMetrics = QFontMetrics(option.font);
        option.showDecorationSelected = true;
        option.state = QStyle::StateFlag(state);
        option.direction = Qt::LayoutDirection(direction);
        // 0 and -1: the text's own width plus the margins, and one pixel less.
        if (width <= 0) {
            const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
            // With a text 90 pixels wide and a margin of 3 on each side, 0 becomes 96 and -1
            // becomes 95.
            width += QFontMetrics(option.font).horizontalAdvance(text) + 2 * margin;
        }
        // The cell lies 3 pixels in from the sides and 2 from the top and bottom of the image, so
        // painting that strays outside the cell also counts as a difference.
        option.rect = QRect(3, 2, width, option.fontMetrics.height() + 4);

        QStyledItemDelegate stock;
        editor::GridCellDelegate own;
        QImage a(width + 6, option.rect.height() + 4, QImage::Format_ARGB32_Premultiplied);
        QImage b = a;
        for (auto [image, delegate] : {std::pair<QImage*, QStyledItemDelegate*>{&a, &stock}, {&b, &own}}) {
            // Both images start from the same colour, so whatever a delegate leaves unpainted
            // compares equal.
            image->fill(QColor(255, 255, 210));
            // The painter lives for one pass only, so it has finished with its image before the
            // images are compared.
            QPainter p(image);
            delegate->paint(&p, option, index);
        }
        QCOMPARE(difference(a, b), QString());
        // The case is not a blank one: the text or the selection reached the image.
        if ((!text.isEmpty() && option.rect.width() > 20) || state & QStyle::State_Selected) {
            // The 4-pixel case does not get here, as it is unselected and may rightly show
            // nothing.
            QImage blank = a;
            blank.fill(QColor(255, 255, 210));
            QVERIFY(!difference(a, blank).isEmpty());
        }
    }

    // The whole grid as the user sees it: the view's own options, the current row selected, the
    // other rows plain, columns aligned as the window's.
    void gridAsTheStyle()
    {
        // Includes an elided name and an empty one, so that both kinds are also painted through
        // the view.
        const QStringList names = {"Kenyér", kLong, "", "Tej 2,8%", "Őszibarack 1 kg"};
        QStandardItemModel model(names.size(), 3);
        for (int r = 0; r < names.size(); ++r) {
            const QString cells[] = {QString::number(r * 417 + 1), names[r],
                                     QStringLiteral("%1,00").arg(r * 1350)};
            const Qt::Alignment aligns[] = {Qt::AlignRight, Qt::AlignLeft, Qt::AlignRight};
            for (int c = 0; c < 3; ++c) {
                model.setData(model.index(r, c), cells[c]);
                model.setData(model.index(r, c), int(aligns[c] | Qt::AlignVCenter), Qt::TextAlignmentRole);
            }
        }
        // Declared after the model, so it is destroyed first and never outlives the data it shows.
        editor::PluGrid grid;
        grid.setModel(&model);
        grid.resize(360, 160);
        grid.header()->resizeSection(1, 150);
        // The current row is the one with the long name, so a selected and elided cell is part of
        // the picture.
        grid.setCurrentIndex(model.index(1, 1));
        // Shows that the grid installs its own delegate. Otherwise the comparison below could set
        // the stock painting against itself.
        QVERIFY(qobject_cast<editor::GridCellDelegate*>(grid.itemDelegate()));
        const QImage own = grid.viewport()->grab().toImage();
        // A view does not take ownership of its delegate, so the grid is given as the parent to
        // delete it.
        grid.setItemDelegate(new QStyledItemDelegate(&grid));
        const QImage stock = grid.viewport()->grab().toImage();
        QCOMPARE(difference(stock, own), QString());
        // A style sheet's item rules are the style's to draw.
        grid.setStyleSheet(QStringLiteral("QTableView::item { color: #a00000; padding-left: 9px; }"));
        // The stock delegate is still installed here, which makes this the reference for the
        // styled grid.
        const QImage sheetStock = grid.viewport()->grab().toImage();
        grid.setItemDelegate(new editor::GridCellDelegate(&grid));
        QCOMPARE(difference(sheetStock, grid.viewport()->grab().toImage()), QString());
        // Proves that the style sheet changed the picture. Without that, the comparison above
        // would only repeat the unstyled one.
        QVERIFY(!difference(sheetStock, own).isEmpty());
    }
};

// Needs an existing QApplication, as the tests create widgets. The result is 0 when all of them
// pass.
int runGridCellDelegateTest(int argc, char** argv)
{
    TestGridCellDelegate t;
    return QTest::qExec(&t, argc, argv);
}

#include "GridCellDelegateTest.moc"
