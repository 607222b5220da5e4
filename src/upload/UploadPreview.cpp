/*
 * Works out which PLU records an upload would add, change or remove, and words the result for the
 * user. previewUpload picks a basis from the files in a folder, then comparePlus merges the two
 * record maps into a list of changes with counts. summaryText, changeText and previewReport only
 * read that finished result. No state is kept between calls: a result depends on the arguments
 * and, for the basis, on the files found in the folder.
 */
#include "upload/UploadPreview.h"

#include "common/Ansi.h"
#include "rexon/ArticleList.h"
#include "rexon/Failure.h"
#include "store/Field.h"
#include "upload/ArticleFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace upload {

bool isPriceJump(uint32_t before, uint32_t after)
{
    // Equal prices leave here, 0 and 0 included, so the zero test below sees only a move from or
    // to 0.
    if (before == after)
        return false;
    if (before == 0 || after == 0)
        return true;
    // The products are taken in 64 bits because three times a large uint32_t would wrap. The limit
    // itself counts: 100 to 300 and 300 to 100 are jumps, 100 to 299 is not.
    return uint64_t(after) >= 3ull * before || uint64_t(before) >= 3ull * after;
}

QString flagText(const PluChange& c)
{
    // The jump wins when both flags are set. comparePlus never sets both: priceJump belongs to
    // changed records, lowPrice to added ones.
    if (c.priceJump)
        return QStringLiteral("nagy árváltozás");
    if (c.lowPrice)
        return QStringLiteral("%1 Ft alatti ár").arg(kLowNewPrice);
    return QString();
}

UploadPreview comparePlus(const protocol::Memory& before, const protocol::Memory& after, Basis basis)
{
    UploadPreview p;
    p.basis = basis;
    p.total = int(after.size());
    auto b = before.begin();
    auto a = after.begin();
    // A merge of two sequences, which needs both in ascending PLU order. With 1 and 2 before and 2
    // and 3 after, it gives 1 removed, 2 compared, 3 added.
    while (b != before.end() || a != after.end()) {
        PluChange c;
        // The end tests stand before the key comparison so that no iterator is read at its end.
        if (a == after.end() || (b != before.end() && b->first < a->first)) {
            c.kind = PluChange::Kind::Removed;
            c.plu = b->first;
            c.before = b->second;
            ++b;
            ++p.removed;
        } else if (b == before.end() || a->first < b->first) {
            c.kind = PluChange::Kind::Added;
            c.plu = a->first;
            c.after = a->second;
            c.lowPrice = a->second.price < kLowNewPrice;
            ++a;
            ++p.added;
        } else {
            const bool same = b->second == a->second;
            c.kind = PluChange::Kind::Changed;
            c.plu = a->first;
            c.before = b->second;
            c.after = a->second;
            c.priceJump = isPriceJump(b->second.price, a->second.price);
            ++a;
            ++b;
            // Both iterators have moved on by now, so skipping an identical record cannot stall
            // the loop. Such a record shows up in the total only.
            if (same)
                continue;
            ++p.changed;
        }
        p.changes.push_back(std::move(c));
    }
    return p;
}

PreviewBasis readPreviewBasis(const QString& dir)
{
    const QDir d(dir);
    // The test is whether a copy came back, not how many records it holds.
    if (auto copy = rexon::readLastUpload(d.filePath(QString::fromLatin1(rexon::kLastUploadName))))
        return {Basis::LastUpload, std::move(*copy)};
    const QString article = d.filePath(QString::fromLatin1(kArticleFileName));
    if (QFileInfo(article).isFile()) {
        try {
            return {Basis::LastArticleFile, rexon::readArticleList(article).byPlu};
        } catch (const rexon::Failure&) {
            // A file the library could not read was never sent: nothing is known.
        }
    }
    // Basis::Nothing with an empty map, against which comparePlus reports each record of the table
    // as added.
    return {};
}

UploadPreview previewUpload(const protocol::Memory& table, const QString& dir)
{
    const PreviewBasis b = readPreviewBasis(dir);
    return comparePlus(b.before, table, b.basis);
}

QString basisText(Basis basis)
{
    switch (basis) {
    case Basis::LastUpload:
        return QStringLiteral("Összevetés a pénztárgép tartalmával a legutóbbi sikeres feltöltés után.");
    case Basis::LastArticleFile:
        return QStringLiteral("Figyelem: a pénztárgép tartalma nem ismert (nincs meg a legutóbbi feltöltés "
                              "másolata, a FELTOLTVE.DAT). Az alábbi lista a tábla változásait mutatja "
                              "a legutóbbi feltöltési kísérlet óta.");
    case Basis::Nothing:
        return QStringLiteral(
            "Első feltöltés: nincs feljegyzés korábbi feltöltésről, minden PLU újként megy át.");
    }
    return {};
}

QString summaryText(const UploadPreview& p)
{
    return QStringLiteral("Új: %1, módosított: %2, törölt: %3 (a feltöltés után %4 PLU lesz a pénztárgépen).")
        .arg(p.added)
        .arg(p.changed)
        .arg(p.removed)
        .arg(p.total);
}

namespace {

// The grid's forms, so that a PLU reads the same in both: the VAT group's number, the price in
// whole forints grouped as the locale groups them ("1 299 Ft").
QString vatText(uint32_t vat)
{
    return QString::number(vat);
}

QString priceText(uint32_t price)
{
    return store::moneyText(double(price));
}

QString barcodeText(const std::string& b)
{
    return b == protocol::kNoBarcode ? QStringLiteral("nincs") : QString::fromStdString(b);
}

QString nameText(const std::string& n)
{
    return QStringLiteral("\"%1\"").arg(common::fromAnsi(QByteArrayView(n.data(), qsizetype(n.size()))));
}

} // namespace

QString articleText(const protocol::Article& a)
{
    return QStringLiteral("%1, ÁFA %2, gyüjtő %3, %4, vonalkód: %5, tizedes: %6")
        .arg(nameText(a.name), vatText(a.vat))
        .arg(a.department)
        .arg(priceText(a.price))
        .arg(barcodeText(a.barcode))
        .arg(a.decimals);
}

QString changeText(const PluChange& c)
{
    // The kind decides which side may be read: an added record has only `after`, a removed one
    // only `before`, a changed one both.
    if (c.kind == PluChange::Kind::Added)
        return articleText(*c.after);
    if (c.kind == PluChange::Kind::Removed)
        return articleText(*c.before);
    const protocol::Article& o = *c.before;
    const protocol::Article& n = *c.after;
    QStringList parts;
    const QString arrow = QStringLiteral(" → ");
    if (o.price != n.price)
        parts << QStringLiteral("ár: %1%2%3").arg(priceText(o.price), arrow, priceText(n.price));
    // Both names go in with a single arg() call, so a "%2" inside a product name is not taken for
    // a place marker.
    if (o.name != n.name)
        parts << QStringLiteral("név: %1%2%3").arg(nameText(o.name), arrow, nameText(n.name));
    if (o.vat != n.vat)
        parts << QStringLiteral("ÁFA: %1%2%3").arg(vatText(o.vat), arrow, vatText(n.vat));
    if (o.department != n.department)
        parts << QStringLiteral("gyüjtő: %1%2%3").arg(o.department).arg(arrow).arg(n.department);
    if (o.barcode != n.barcode)
        parts
            << QStringLiteral("vonalkód: %1%2%3").arg(barcodeText(o.barcode), arrow, barcodeText(n.barcode));
    if (o.decimals != n.decimals)
        parts << QStringLiteral("tizedes: %1%2%3").arg(o.decimals).arg(arrow).arg(n.decimals);
    // Empty when none of the six fields compared here differs.
    return parts.join(QStringLiteral("; "));
}

QString previewReport(const UploadPreview& p)
{
    QString text = basisText(p.basis) + u'\n' + summaryText(p) + u'\n';
    if (p.nothingChanged()) {
        text += QString::fromUtf8(kNothingChangedText) + u'\n';
        return text;
    }
    for (const PluChange& c : p.changes) {
        const char* kind = c.kind == PluChange::Kind::Added ? "új"
            : c.kind == PluChange::Kind::Removed            ? "TÖRÖLT"
                                                            : "módosított";
        // The kind is padded on the left to 11 characters, one more than "módosított", and the PLU
        // to 4, so the columns line up. The change text goes in with the last arg() call, because
        // product names may hold a percent sign followed by a digit.
        text += QStringLiteral("%1 PLU %2: %3%4\n")
                    .arg(QString::fromUtf8(kind), 11)
                    .arg(c.plu, 4)
                    .arg(changeText(c),
                         flagText(c).isEmpty() ? QString() : QStringLiteral("  (!) ") + flagText(c));
    }
    return text;
}

} // namespace upload
