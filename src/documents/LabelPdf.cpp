// Shelf labels: the name on top, the price large, the unit price beneath it when the name holds
// a readable quantity, the PLU number, and the EAN-13 bars with their digits.
#include "documents/Documents.h"
#include "documents/Ean13.h"
#include "documents/PdfCanvas.h"
#include "documents/UnitPrice.h"

#include "common/DurableReplace.h"
#include "store/Field.h"

#include <algorithm>

namespace documents {

namespace {

constexpr double kPtPerMm = 72 / 25.4;
constexpr double kNominalModule = 0.33; // mm, the 100 % size
constexpr double kSmallestModule = 0.264; // mm, the 80 % size scanners are made for

// The bars and digits of a code in `box` (mm), as wide as the box allows up to the nominal size,
// aligned to the box's left with the quiet zones inside it.
void drawBarcode(PdfCanvas& c, const QRectF& box, const QString& code,
                 const std::array<bool, kEan13Modules>& m)
{
    constexpr int total = kEan13QuietLeft + kEan13Modules + kEan13QuietRight;
    const double mw = std::clamp(box.width() / total, kSmallestModule, kNominalModule);
    const QFont digits = documentFont(std::min(mw * 7 * kPtPerMm, box.height() * 0.3 * kPtPerMm));
    const double digitH = c.lineHeight(digits) * 0.8;
    const double x0 = box.left() + kEan13QuietLeft * mw;
    const double barBottom = box.bottom() - digitH;
    QPainter& p = c.painter();
    // Guard bars reach down between the digit groups.
    auto isGuard = [](int i) { return i < 3 || (i >= 45 && i < 50) || i >= 92; };
    for (int i = 0; i < kEan13Modules;) {
        if (!m[size_t(i)]) {
            ++i;
            continue;
        }
        int j = i;
        while (j < kEan13Modules && m[size_t(j)] && isGuard(j) == isGuard(i))
            ++j;
        const double bottom = isGuard(i) ? barBottom + digitH * 0.5 : barBottom;
        p.fillRect(c.r(QRectF(x0 + i * mw, box.top(), (j - i) * mw, bottom - box.top())), Qt::black);
        i = j;
    }
    const double textTop = barBottom;
    c.text(QRectF(box.left(), textTop, kEan13QuietLeft * mw - mw, digitH / 0.8),
           Qt::AlignRight | Qt::AlignTop, code.left(1), digits);
    c.text(QRectF(x0 + 3 * mw, textTop, 42 * mw, digitH / 0.8), Qt::AlignHCenter | Qt::AlignTop,
           code.mid(1, 6), digits);
    c.text(QRectF(x0 + 50 * mw, textTop, 42 * mw, digitH / 0.8), Qt::AlignHCenter | Qt::AlignTop,
           code.mid(7, 6), digits);
}

void drawLabel(PdfCanvas& c, const QRectF& inner, const Item& item, bool* barcodeDrawn)
{
    const double W = inner.width(), H = inner.height();
    const auto modules = ean13Modules(item.ean);
    *barcodeDrawn = modules.has_value();

    const QString name = item.name;
    const QFont nameFont = c.fitted(name, true, W, H * 0.17, 14);
    const double nameH = c.lineHeight(nameFont);
    c.text(QRectF(inner.left(), inner.top(), W, nameH), Qt::AlignLeft | Qt::AlignTop, name, nameFont);

    // The bottom band: the barcode on the left (when there is one), the PLU number on the right.
    const QString plu = QStringLiteral("PLU %1").arg(item.plu);
    double bottomH;
    if (modules) {
        constexpr int total = kEan13QuietLeft + kEan13Modules + kEan13QuietRight;
        const double barW = std::clamp(W * 0.72, total * kSmallestModule, total * kNominalModule);
        bottomH = std::min(H * 0.42, barW * 0.45);
        drawBarcode(c, QRectF(inner.left(), inner.bottom() - bottomH, barW, bottomH), item.ean, *modules);
        const QFont pluFont = c.fitted(plu, false, W - barW, bottomH * 0.3, 9);
        c.text(QRectF(inner.left() + barW, inner.bottom() - bottomH, W - barW, bottomH),
               Qt::AlignRight | Qt::AlignBottom, plu, pluFont);
    } else {
        bottomH = H * 0.13;
        const QFont pluFont = c.fitted(plu, false, W, bottomH, 9);
        c.text(QRectF(inner.left(), inner.bottom() - bottomH, W, bottomH), Qt::AlignRight | Qt::AlignBottom,
               plu, pluFont);
    }

    // The price between them, right-aligned, with the unit price in a line of its own.
    const double gap = H * 0.03;
    const QRectF band(inner.left(), inner.top() + nameH + gap, W, H - nameH - bottomH - 2 * gap);
    const QString price = priceText(item.price);
    const QString unit = unitPriceText(item.name, item.price);
    const double priceH = unit.isEmpty() ? band.height() : band.height() * 0.72;
    // One size for every price of up to four digits, so a sheet looks even.
    QFont priceFont = c.fitted(price, true, W, priceH, 40);
    const QFont usual = c.fitted(QStringLiteral("8 888 Ft"), true, W, priceH, 40);
    if (usual.pointSizeF() < priceFont.pointSizeF())
        priceFont = usual;
    c.text(QRectF(band.left(), band.top(), W, priceH), Qt::AlignRight | Qt::AlignVCenter, price, priceFont);
    if (!unit.isEmpty()) {
        const QFont unitFont = c.fitted(unit, false, W, band.height() - priceH, 10);
        c.text(QRectF(band.left(), band.top() + priceH, W, band.height() - priceH),
               Qt::AlignRight | Qt::AlignTop, unit, unitFont);
    }
}

} // namespace

QString priceText(qint64 price)
{
    return store::moneyText(double(price));
}

QByteArray labelsPdf(const std::vector<Item>& items, const LabelTemplate& sheet, int start,
                     LabelsOutcome* outcome)
{
    LabelsOutcome o;
    const int perPage = sheet.perPage();
    start = std::clamp(start, 1, perPage);
    PdfCanvas c(sheet.page, QStringLiteral("Címkék"));
    int position = start;
    o.pages = items.empty() ? 0 : 1;
    for (const Item& item : items) {
        if (position > perPage) {
            c.newPage();
            ++o.pages;
            position = 1;
        }
        const QRectF cell = sheet.cell(position);
        bool drawn = false;
        drawLabel(c, cell.adjusted(sheet.inset, sheet.inset, -sheet.inset, -sheet.inset), item, &drawn);
        if (!drawn && !item.ean.isEmpty())
            ++o.withoutBarcode;
        ++o.labels;
        ++position;
    }
    o.nextPosition = position > perPage ? 1 : position;
    if (items.empty())
        o.nextPosition = start;
    const QByteArray pdf = c.finish();
    if (outcome)
        *outcome = o;
    return pdf;
}

LabelsOutcome writeLabelsPdf(const QString& path, const std::vector<Item>& items, const LabelTemplate& sheet,
                             int start)
{
    LabelsOutcome o;
    const QByteArray pdf = labelsPdf(items, sheet, start, &o);
    common::writeFileAtomically(path, pdf);
    return o;
}

} // namespace documents
