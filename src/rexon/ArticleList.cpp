/*
 * Turns the tab-separated article file into PLU records, and keeps a checksummed binary copy of
 * the table last committed. readArticleList hands each line that is neither empty nor a "#" header
 * to parseArticleLine, whose checks leave through bad() as a Failure, so the first bad line ends
 * the read and no partial list gets out. readLastUpload works the other way: a copy that fails a
 * check gives an empty result instead of an error. It accepts just the layout writeLastUpload
 * produces, so the two must change together.
 */
#include "rexon/ArticleList.h"

#include "common/Ansi.h"
#include "common/Errors.h"
#include "common/TextFile.h"
#include "rexon/FailureTexts.h"

#include "protocol/Checksum.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <stdexcept>
#include <vector>

namespace rexon {

namespace {

// The argument order must match the placeholders of ArticleBadLine: line, PLU, reason. A line
// whose PLU column is empty or a lone "$" is reported with PLU "?".
[[noreturn]] void bad(int lineNumber, QByteArrayView pluText, const QString& why)
{
    const QString plu = pluText.isEmpty() ? QStringLiteral("?") : QString::fromLatin1(pluText);
    throw failure(Situation::ArticleBadLine, {QString::number(lineNumber), plu, why});
}

// Unsigned decimal digits; an empty text is "no value".
bool digitsOnly(QByteArrayView s)
{
    // True for an empty view as well, so number() has to deal with empty text before it asks.
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Converts one column to 32 bits or throws through bad(). The checks run from the most specific
// message to the general one: missing, negative, not digits, too large. emptyIsZero lets an empty
// column through as 0.
uint32_t number(QByteArrayView text, int lineNumber, QByteArrayView plu, const QString& what,
                bool emptyIsZero = false)
{
    if (text.isEmpty()) {
        if (emptyIsZero)
            return 0;
        bad(lineNumber, plu, QStringLiteral("hiányzik %1").arg(what));
    }
    if (text.startsWith('-'))
        bad(lineNumber, plu, QStringLiteral("%1 negatív (%2)").arg(what, QString::fromLatin1(text)));
    if (!digitsOnly(text))
        bad(lineNumber, plu,
            QStringLiteral("%1 nem egész szám (%2)").arg(what, common::fromAnsi(text.toByteArray())));
    uint64_t v = 0;
    // Text over ten characters is not summed at all, and ten digits give at most 9999999999, so v
    // cannot overflow. "4294967295" passes, "4294967296" is too large; leading zeros count towards
    // the ten.
    for (char c : text.size() > 10 ? QByteArrayView() : text)
        v = v * 10 + uint64_t(c - '0');
    if (text.size() > 10 || v > 0xffffffffull)
        bad(lineNumber, plu, QStringLiteral("%1 túl nagy (%2)").arg(what, QString::fromLatin1(text)));
    return uint32_t(v);
}

} // namespace

// Views into the line, no copies: the article file of a full table is read on the way to the
// register's first answer.
protocol::Article parseArticleLine(QByteArrayView line, int lineNumber)
{
    QByteArrayView cols[8];
    qsizetype count = 0;
    for (qsizetype from = 0;;) {
        const qsizetype tab = line.indexOf('\t', from);
        const qsizetype end = tab < 0 ? line.size() : tab;
        if (count < 8)
            cols[count] = line.sliced(from, end - from);
        // Counts on past eight while storing only the first eight, so that the message can give
        // the real number of columns. A tab at the end of the line opens one more, empty column.
        ++count;
        if (tab < 0)
            break;
        from = tab + 1;
    }
    // Taken before the column count is checked, so that even a line with too few columns is
    // reported with its PLU.
    QByteArrayView pluText = cols[0];
    if (pluText.startsWith('$'))
        pluText = pluText.sliced(1);
    if (count != 8)
        bad(lineNumber, pluText, QStringLiteral("%1 oszlop van benne 8 helyett").arg(count));
    if (!cols[0].startsWith('$'))
        bad(lineNumber, pluText, QStringLiteral("a sor nem \"$\" jellel kezdődik"));

    protocol::Article a;
    a.plu = number(pluText, lineNumber, pluText, QStringLiteral("a PLU-szám"));
    // Padding goes first, so trailing spaces do not count towards the 64 bytes.
    QByteArrayView name = cols[1];
    while (name.endsWith(' '))
        name.chop(1);
    if (name.size() > 64)
        bad(lineNumber, pluText, QStringLiteral("a név túl hosszú (%1 karakter)").arg(name.size()));
    a.name.assign(name.data(), size_t(name.size()));
    a.vat = number(cols[2], lineNumber, pluText, QStringLiteral("az ÁFA-kulcs"));
    a.department = number(cols[3], lineNumber, pluText, QStringLiteral("a gyüjtő"));
    if (cols[4].size() > 64)
        bad(lineNumber, pluText, QStringLiteral("a vonalkód túl hosszú"));
    a.barcode.assign(cols[4].data(), size_t(cols[4].size()));
    // cols[6] counts towards the eight but is not read, so its content cannot fail a line.
    a.price = number(cols[5], lineNumber, pluText, QStringLiteral("az ár"));
    // A table converted from the older layout has no decimal places: the register takes 0.
    a.decimals = number(cols[7], lineNumber, pluText, QStringLiteral("a tizedesjegyek száma"), true);
    // readArticleList uses the PLU as an index into a table of 65536 entries; this bound keeps
    // 65535 the highest.
    if (a.plu > 0xffff)
        bad(lineNumber, pluText, QStringLiteral("a PLU-szám túl nagy"));
    return a;
}

ArticleList readArticleList(const QString& fileName)
{
    ArticleList list;
    // The line of each PLU so far, for a duplicate's message (PLU numbers are below 65536).
    std::vector<int> lineOf(size_t(0x10000), 0);
    try {
        common::TextFile f = common::TextFile::openRead(fileName);
        int lineNumber = 0;
        while (!f.atEnd()) {
            const QByteArrayView line = f.readLineView();
            // Counted before the skip below, so headers and blank lines are included and the
            // number matches the line in the file.
            ++lineNumber;
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            protocol::Article a = parseArticleLine(line, lineNumber);
            // Lines count from 1, so 0 is free to mean that this PLU has not come yet.
            int& first = lineOf[a.plu];
            if (first != 0)
                throw failure(Situation::ArticleDuplicate,
                              {QString::number(a.plu), QString::number(first), QString::number(lineNumber)});
            first = lineNumber;
            list.order.push_back(a.plu);
            // The program writes in PLU order unless the grid shows the name order.
            if (list.byPlu.empty() || list.byPlu.rbegin()->first < a.plu)
                list.byPlu.emplace_hint(list.byPlu.end(), a.plu, std::move(a));
            else
                list.byPlu.emplace(a.plu, std::move(a));
        }
        f.close();
    } catch (const common::Error& e) {
        // Only common::Error is translated here; a Failure from a bad or duplicate line derives
        // from std::runtime_error and passes unchanged.
        throw failure(Situation::ArticleUnreadable, {e.text()});
    }
    return list;
}

namespace {

// Single characters, not a string literal: sizeof is exactly 8, without a closing zero, and serves
// as the offset of the count.
constexpr char kLastUploadMagic[8] = {'P', 'L', 'U', 'M', 'E', 'M', '1', '\n'};
constexpr qint64 kLastUploadMaxBytes = 4 << 20;

} // namespace

// magic | count u32 | count encoded records in PLU order | CRC-32 of all before it
std::optional<protocol::Memory> readLastUpload(const QString& fileName)
{
    // Only a regular file within the bound: a FIFO or a link to a device would never end.
    const QFileInfo info(fileName);
    if (!info.isFile() || info.size() > kLastUploadMaxBytes)
        return std::nullopt;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    // One byte more than allowed is asked for, so a file that grew after the size check shows up
    // as too long instead of being cut at the bound.
    const QByteArray data = f.read(kLastUploadMaxBytes + 1);
    f.close();
    if (data.size() > kLastUploadMaxBytes)
        return std::nullopt;
    // Magic, count and CRC make 16 bytes, the size of an empty table's file. With less, the
    // subtractions below would wrap around.
    if (data.size() < qsizetype(sizeof kLastUploadMagic) + 8
        || !data.startsWith(QByteArrayView(kLastUploadMagic, sizeof kLastUploadMagic)))
        return std::nullopt;
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    const size_t bodySize = size_t(data.size()) - 4;
    protocol::ByteReader tail(p + bodySize, 4);
    if (tail.u32() != protocol::crc32(p, bodySize))
        return std::nullopt;
    try {
        protocol::ByteReader in(p + sizeof kLastUploadMagic, bodySize - sizeof kLastUploadMagic);
        const uint32_t count = in.u32();
        protocol::Memory m;
        for (uint32_t i = 0; i < count; ++i) {
            protocol::Article a = protocol::decodeArticle(in);
            const uint32_t plu = a.plu;
            // Strictly ascending: a repeated PLU (5, 5) is turned down like a falling one, and
            // each insert belongs at the end of the map.
            if (!m.empty() && plu <= m.rbegin()->first)
                return std::nullopt;
            m.emplace_hint(m.end(), plu, std::move(a));
        }
        // Bytes left between the last record and the CRC mean that the count does not fit the
        // content.
        if (!in.atEnd())
            return std::nullopt;
        return m;
    } catch (const protocol::MalformedPayload&) {
        return std::nullopt;
    }
}

void writeLastUpload(const QString& fileName, const protocol::Memory& memory)
{
    protocol::Bytes out(kLastUploadMagic, kLastUploadMagic + sizeof kLastUploadMagic);
    protocol::ByteWriter w(out);
    w.u32(uint32_t(memory.size()));
    // The map iterates in ascending PLU order, which readLastUpload insists on.
    for (const auto& [plu, a] : memory)
        protocol::encodeArticle(w, a);
    // The size is taken before the four CRC bytes are appended, so the sum covers magic, count and
    // records, as the reader computes it.
    w.u32(protocol::crc32(out.data(), out.size()));

    common::writeFileAtomically(
        fileName, QByteArrayView(reinterpret_cast<const char*>(out.data()), qsizetype(out.size())));
}

} // namespace rexon
