// The price list: A4, a heading with the date on every page, the products grouped by
// department, each line PLU, name, barcode and price, and "page/pages" at the foot.
#include "documents/Documents.h"
#include "documents/PdfCanvas.h"

#include "common/DurableReplace.h"

#include <algorithm>

namespace documents {

namespace {

constexpr double kPageW = 210, kPageH = 297;
constexpr double kMargin = 15;
constexpr double kRowH = 5.6;
constexpr double kHeadH = 14; // title and date
constexpr double kFootH = 10; // page number
// Columns: PLU (right-aligned), name, barcode, price (right-aligned).
constexpr double kPluW = 16, kGap = 4, kEanW = 34, kPriceW = 30;

// One row of the printed list. The kind decides what counts: continued matters for a Group, item
// is set only for a Product and points into the caller's items, which must outlive the pages.
struct Line {
    enum Kind { Group, Columns, Product } kind;
    int department = 0;
    bool continued = false;
    const Item* item = nullptr;
};

// The lines of each page: a group heading is never the last line of a page, and a group that
// goes on to the next page starts there with its heading again.
std::vector<std::vector<Line>> paginate(const std::vector<const Item*>& sorted)
{
    // (297 - 30 - 14 - 10) / 5.6 is 43.4, so 43 rows fit; the fraction is dropped.
    const int perPage = int((kPageH - 2 * kMargin - kHeadH - kFootH) / kRowH);
    // Starts with one empty page, so an empty list still prints a heading and "1/1".
    std::vector<std::vector<Line>> pages(1);
    int used = 0;
    int department = -1;
    for (const Item* it : sorted) {
        const bool newGroup = it->department != department;
        department = it->department;
        // With 40 rows used a new group just fits, 40 + 3 = 43; with 41 it moves to the next page.
        const int need = newGroup ? 3 : 1; // heading, column titles, the first product
        if (used + need > perPage) {
            pages.emplace_back();
            used = 0;
        }
        // A page opened in the middle of a group gets both heading rows too, so one department of
        // 100 products fills pages of 41, 41 and 18.
        if (newGroup || used == 0) {
            pages.back().push_back({Line::Group, department, !newGroup, nullptr});
            pages.back().push_back({Line::Columns, department, false, nullptr});
            used += 2;
        }
        pages.back().push_back({Line::Product, department, false, it});
        ++used;
    }
    return pages;
}

} // namespace

QByteArray priceListPdf(const std::vector<Item>& items, const QDate& date, int* pageCount)
{
    std::vector<const Item*> sorted;
    for (const Item& it : items)
        sorted.push_back(&it);
    // The sort must be stable: it compares departments only, and products of the same one have to
    // keep the caller's order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Item* a, const Item* b) { return a->department < b->department; });
    // All pages are laid out before drawing starts, since each foot shows the total number of
    // pages.
    const std::vector<std::vector<Line>> pages = paginate(sorted);

    PdfCanvas c(QSizeF(kPageW, kPageH), QStringLiteral("Árlista"));
    QPainter& p = c.painter();
    const QFont title = documentFont(16, true);
    const QFont group = documentFont(11, true);
    const QFont head = documentFont(8.5, true);
    const QFont body = documentFont(10);
    const double width = kPageW - 2 * kMargin;
    // The columns are placed from both edges and the name takes what is left: it starts at 35 mm,
    // the barcode at 127, the price at 165, which leaves 88 mm for the name.
    const double nameX = kMargin + kPluW + kGap;
    const double priceX = kPageW - kMargin - kPriceW;
    const double eanX = priceX - kGap - kEanW;
    const double nameW = eanX - kGap - nameX;
    const QString dateText = date.toString(QStringLiteral("yyyy. MM. dd."));
    for (size_t n = 0; n < pages.size(); ++n) {
        // The first page exists as soon as the canvas does; calling newPage for it would leave a
        // blank sheet in front.
        if (n > 0)
            c.newPage();
        c.text(QRectF(kMargin, kMargin, width, kHeadH - 4), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Árlista"), title);
        c.text(QRectF(kMargin, kMargin, width, kHeadH - 4), Qt::AlignRight | Qt::AlignVCenter, dateText,
               body);
        // Lines go straight to the painter, so lengths need c.u here, and the pen has to be set
        // each time because c.text replaces it.
        p.setPen(QPen(Qt::black, c.u(0.3)));
        p.drawLine(QPointF(c.u(kMargin), c.u(kMargin + kHeadH - 3)),
                   QPointF(c.u(kPageW - kMargin), c.u(kMargin + kHeadH - 3)));
        double y = kMargin + kHeadH;
        for (const Line& line : pages[n]) {
            const QRectF row(kMargin, y, width, kRowH);
            switch (line.kind) {
            case Line::Group:
                c.text(row, Qt::AlignLeft | Qt::AlignBottom,
                       QStringLiteral("%1. gyüjtő%2")
                           .arg(line.department)
                           .arg(line.continued ? QStringLiteral(" (folytatás)") : QString()),
                       group);
                break;
            case Line::Columns:
                c.text(QRectF(kMargin, y, kPluW, kRowH), Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("PLU"), head);
                c.text(QRectF(nameX, y, nameW, kRowH), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Név"), head);
                c.text(QRectF(eanX, y, kEanW, kRowH), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Vonalkód"), head);
                c.text(QRectF(priceX, y, kPriceW, kRowH), Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("Ár"), head);
                // The grey pen does not carry over into later text: c.text sets black again.
                p.setPen(QPen(Qt::gray, c.u(0.15)));
                p.drawLine(QPointF(c.u(kMargin), c.u(y + kRowH)),
                           QPointF(c.u(kPageW - kMargin), c.u(y + kRowH)));
                break;
            case Line::Product: {
                const Item& it = *line.item;
                // Only a name wider than its column is shrunk, down to 6 pt at the least; the
                // others keep the body font, so the rows look alike.
                const QFont nameFont =
                    c.textWidth(it.name, body) > nameW ? c.fitted(it.name, false, nameW, kRowH, 10, 6) : body;
                c.text(QRectF(kMargin, y, kPluW, kRowH), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(it.plu), body);
                c.text(QRectF(nameX, y, nameW, kRowH), Qt::AlignLeft | Qt::AlignVCenter, it.name, nameFont);
                c.text(QRectF(eanX, y, kEanW, kRowH), Qt::AlignLeft | Qt::AlignVCenter, it.ean, body);
                c.text(QRectF(priceX, y, kPriceW, kRowH), Qt::AlignRight | Qt::AlignVCenter,
                       priceText(it.price), body);
                break;
            }
            }
            // Each kind of line takes the same height, which is what the row count in paginate
            // relies on.
            y += kRowH;
        }
        // The foot's band starts at 272 mm. The last of 43 rows ends at 29 + 43 * 5.6 = 269.8 mm,
        // so the two do not meet.
        c.text(QRectF(kMargin, kPageH - kMargin - kFootH, width, kFootH), Qt::AlignHCenter | Qt::AlignBottom,
               QStringLiteral("%1/%2").arg(n + 1).arg(pages.size()), body);
    }
    if (pageCount)
        *pageCount = int(pages.size());
    return c.finish();
}

int writePriceListPdf(const QString& path, const std::vector<Item>& items, const QDate& date)
{
    int pages = 0;
    // The PDF is complete in memory before the file is written, and by then pages is set as well.
    common::writeFileAtomically(path, priceListPdf(items, date, &pages));
    return pages;
}

} // namespace documents
