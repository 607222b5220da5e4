// What an independent reader sees in the labels and the price list: zint's encoder for the
// bars, the pages rendered by poppler at 300 dpi, the codes a zbar scanner finds, the text.
#include "PdfReader.h"

#include "documents/Documents.h"
#include "documents/Ean13.h"
#include "documents/UnitPrice.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace documents;
using documentstest::decodedEans;
using documentstest::pdfText;
using documentstest::renderPages;

namespace {

// Needs exactly twelve digits: the check digit comes back as an optional and is dereferenced
// unchecked, and eleven digits, for one, give none. 400638133393 becomes 4006381333931.
QString withCheck(const QString& first12)
{
    return first12 + QString::number(*ean13CheckDigit(first12));
}

// Turns the no-break space and the narrow no-break space into ordinary ones, so a comparison does
// not hang on which of them the formatting used. The argument is a copy because replace works in
// place.
QString plain(QString s)
{
    return s.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
}

TEST(Ean13Oracle, ModulesMatchZint)
{
    // Every leading digit (it picks the parity pattern) and many random codes.
    QStringList codes;
    for (int d = 0; d <= 9; ++d)
        codes << QStringLiteral("%1%2").arg(d).arg(QStringLiteral("12345678901").left(11));
    codes << QStringLiteral("000000000000") << QStringLiteral("999999999999");
    // The fixed seed draws the same codes on each run, so a mismatch can be repeated.
    QRandomGenerator rng(13);
    // bounded() excludes its limit, so a number has at most twelve digits; padding turns 42 into
    // 000000000042.
    for (int i = 0; i < 3000; ++i)
        codes << QString::number(rng.bounded(quint64(1000000000000ULL))).rightJustified(12, u'0');
    QProcess zint;
    zint.start(QStringLiteral("zint"),
               {QStringLiteral("--dump"), QStringLiteral("-b"), QStringLiteral("EANX"),
                QStringLiteral("--batch"), QStringLiteral("-i"), QStringLiteral("-")});
    zint.write((codes.join(u'\n') + u'\n').toLatin1());
    // End of input tells zint that the batch is complete; with the channel left open it would go
    // on waiting for codes and the wait below would time out.
    zint.closeWriteChannel();
    ASSERT_TRUE(zint.waitForFinished(60000));
    const QStringList dumps =
        QString::fromLatin1(zint.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Dumps and codes are paired by index below, so a single missing or extra line would shift the
    // comparison.
    ASSERT_EQ(dumps.size(), codes.size());
    for (int i = 0; i < codes.size(); ++i) {
        QString theirs;
        // Each token is one hex byte, widened to eight bits: 0A gives 1010 and, padded, 00001010.
        // Without the padding the bits after it would move.
        for (const QString& hex : dumps[i].split(u' ', Qt::SkipEmptyParts))
            theirs += QString::number(hex.toInt(nullptr, 16), 2).rightJustified(8, u'0');
        const auto ours = ean13Modules(withCheck(codes[i]));
        ASSERT_TRUE(ours.has_value());
        QString bits;
        for (bool b : *ours)
            bits += b ? u'1' : u'0';
        // The symbol's 95 modules do not fill whole bytes, so the dump's filler at the end is cut
        // off. Zint got twelve digits and our side thirteen, so agreement also covers the check
        // digit.
        ASSERT_EQ(bits, theirs.left(kEan13Modules)) << codes[i].toStdString();
    }
}

// Products that fill a sheet and spill onto a second one: accented names, prices up to the
// largest, names with and without a quantity, one product without a barcode and one with a
// barcode that is no EAN-13.
std::vector<Item> productsFor(const LabelTemplate& sheet)
{
    const QString names[] = {QStringLiteral("Őszibarack 1 kg"),
                             QStringLiteral("ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP"),
                             QStringLiteral("Űrhajós csoki 250 g"),
                             QStringLiteral("Kőbányai sör 0,5 l"),
                             QStringLiteral("Tojás 10 db"),
                             QStringLiteral("Jégkrém"),
                             QStringLiteral("Bor 75 cl")};
    const qint64 prices[] = {9999999, 1299, 30, 0, 104500, 7, 2590};
    std::vector<Item> items;
    // Two more than a sheet holds, so a second page is reached from any start. With one label a
    // page this still gives three items, which the fixed indexes 1 and 2 below need.
    const int n = sheet.perPage() + 2;
    for (int i = 0; i < n; ++i) {
        Item it;
        it.plu = uint32_t(100 + i * 37);
        // The leading number keeps the names apart when the table repeats. The cut at 24
        // characters takes effect for item 15, whose long name loses its final P.
        it.name = QStringLiteral("%1 %2").arg(i).arg(names[i % 7]).left(24);
        it.department = 1 + i % 12;
        it.price = prices[i % 7] + i;
        // 599 and nine padded digits make the twelve that withCheck needs: i = 1 gives
        // 599001007919.
        it.ean = withCheck(QStringLiteral("599%1").arg(1000000 + i * 7919, 9, 10, QChar(u'0')));
        items.push_back(it);
    }
    items[1].ean.clear();
    items[2].ean = QStringLiteral("5990000000017"); // wrong check digit
    return items;
}

TEST(LabelsReader, EveryTemplateScansReadsAndKeepsInsideItsCells)
{
    for (const LabelTemplate& sheet : labelTemplates()) {
        SCOPED_TRACE(sheet.name.toStdString());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("c.pdf"));
        const std::vector<Item> items = productsFor(sheet);
        const int start = sheet.perPage() > 1 ? 2 : 1;
        const LabelsOutcome o = writeLabelsPdf(file, items, sheet, start);
        EXPECT_EQ(o.labels, int(items.size()));
        // Only the wrong check digit counts here; the item with an empty code does not.
        EXPECT_EQ(o.withoutBarcode, 1);

        // Exactly the valid codes, each once.
        QStringList expected;
        for (const Item& it : items)
            if (isValidEan13(it.ean))
                expected << QStringLiteral("EAN-13:") + it.ean;
        expected.sort();
        EXPECT_EQ(decodedEans(file), expected);

        const QString text = pdfText(file);
        for (const Item& it : items) {
            EXPECT_TRUE(text.contains(it.name)) << it.name.toStdString();
            EXPECT_TRUE(text.contains(plain(priceText(it.price)))) << it.price;
            EXPECT_TRUE(text.contains(QStringLiteral("PLU %1").arg(it.plu)));
            const QString unit = plain(unitPriceText(it.name, it.price));
            if (!unit.isEmpty()) {
                EXPECT_TRUE(text.contains(unit)) << unit.toStdString();
            }
        }
        EXPECT_FALSE(text.contains(QStringLiteral("5990000000017")));

        // Geometry on the rendered pages: the page size, ink only inside each label's clear
        // margin, and ink on every label used.
        const std::vector<documentstest::Gray> pages = renderPages(file);
        ASSERT_EQ(int(pages.size()), o.pages);
        // Sheets are measured in millimetres: 210 mm at 300 dpi is about 2480 pixels.
        const double px = 300 / 25.4;
        const double slack = 1.5; // pixels of anti-aliasing
        int left = int(items.size());
        for (size_t n = 0; n < pages.size(); ++n) {
            const documentstest::Gray& g = pages[n];
            EXPECT_NEAR(g.width, sheet.page.width() * px, 1.5);
            EXPECT_NEAR(g.height, sheet.page.height() * px, 1.5);
            const int first = n == 0 ? start : 1;
            // With 24 to a sheet, 26 items and start 2, the first page uses 2 to 24 and leaves 3
            // labels, which take 1 to 3 on the next.
            const int lastUsed = std::min(sheet.perPage(), first + left - 1);
            left -= lastUsed - first + 1;
            std::vector<int> inkIn(size_t(sheet.perPage()) + 1, 0);
            int stray = 0;
            for (int y = 0; y < g.height; ++y) {
                for (int x = 0; x < g.width; ++x) {
                    if (g.at(x, y) > 160)
                        continue;
                    int found = 0;
                    for (int p = 1; p <= sheet.perPage() && !found; ++p) {
                        // The cell shrinks by the inset on each side, and a pixel is tested by its
                        // centre.
                        const QRectF c =
                            sheet.cell(p).adjusted(sheet.inset, sheet.inset, -sheet.inset, -sheet.inset);
                        if (x + 0.5 >= c.left() * px - slack && x + 0.5 <= c.right() * px + slack
                            && y + 0.5 >= c.top() * px - slack && y + 0.5 <= c.bottom() * px + slack)
                            found = p;
                    }
                    if (found)
                        ++inkIn[size_t(found)];
                    else
                        ++stray;
                }
            }
            EXPECT_EQ(stray, 0) << "dark pixels outside every label's printable area, page " << n + 1;
            for (int p = 1; p <= sheet.perPage(); ++p) {
                // A free position must stay blank, such as the one skipped before the start.
                if (p >= first && p <= lastUsed)
                    EXPECT_GT(inkIn[size_t(p)], 0) << "page " << n + 1 << ", position " << p;
                else
                    EXPECT_EQ(inkIn[size_t(p)], 0) << "page " << n + 1 << ", free position " << p;
            }
        }
        EXPECT_EQ(left, 0);
    }
}

TEST(PriceListReader, GroupsOrderPagesAndTexts)
{
    std::vector<Item> items;
    for (int i = 0; i < 70; ++i) {
        Item it;
        it.plu = uint32_t(1 + i * 3);
        // Two padded digits keep one name from being found inside another, as 1 would be in 10.
        it.name = QStringLiteral("%1 %2")
                      .arg(i % 2 ? QStringLiteral("Őszibarack") : QStringLiteral("Űrgyümölcs"))
                      .arg(i, 2, 10, QChar(u'0'));
        // The departments come round as 1, 2, 3, so the input is interleaved and the writer has to
        // group it.
        it.department = 1 + (i * 7) % 3;
        it.price = 1000 + i * 1011;
        it.ean = i % 4 ? withCheck(QStringLiteral("5991234%1").arg(i, 5, 10, QChar(u'0'))) : QString();
        items.push_back(it);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("arlista.pdf"));
    const int pages = writePriceListPdf(file, items, QDate(2026, 3, 5));
    ASSERT_GE(pages, 2);
    const QString text = pdfText(file);
    for (int n = 1; n <= pages; ++n)
        EXPECT_TRUE(text.contains(QStringLiteral("%1/%2").arg(n).arg(pages))) << n;
    EXPECT_EQ(text.count(QStringLiteral("2026. 03. 05.")), pages);
    // Department by department, the given order kept inside each.
    qsizetype last = -1;
    // The position in last runs on across departments, so a heading must come after the previous
    // group's final name. A text that is not found gives -1 and fails the same assertion.
    for (int d = 1; d <= 3; ++d) {
        const qsizetype heading = text.indexOf(QStringLiteral("%1. gyüjtő").arg(d));
        ASSERT_GT(heading, last) << d;
        last = heading;
        for (const Item& it : items) {
            if (it.department != d)
                continue;
            const qsizetype at = text.indexOf(it.name);
            ASSERT_GT(at, last) << it.name.toStdString();
            last = at;
            EXPECT_TRUE(text.contains(plain(priceText(it.price))));
            if (!it.ean.isEmpty()) {
                EXPECT_TRUE(text.contains(it.ean)) << it.ean.toStdString();
            }
        }
    }
    // Text only: no barcodes on a price list.
    EXPECT_TRUE(decodedEans(file).isEmpty());
}

} // namespace
