// The strict reader. Nothing read from the file is trusted: every offset, count and block link
// is checked against the file's size before it is used, and the block chain is walked at most
// once per block, so a damaged file ends in FormatError, never in a crash or an endless loop.
#include "store/paradox/Format.h"
#include "store/paradox/Paradox.h"

#include "common/Ansi.h"
#include "common/Errors.h"
#include "common/OsFiles.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <optional>

namespace paradox {

namespace format {

// Turns the bytes of a Paradox .DB into a Header and its Records, plus small per-field codecs
// shared through paradox::format. readFile loads the whole file into memory and hands it to parse,
// which has parseLayout check the header and work out field offsets and block geometry, has
// walkChain follow the block links, and then decodes the records in link order. The order matters:
// walkChain and the decoding loops index the bytes without further bounds checks, relying on
// limits parseLayout has established. storedSize is part of that: its 0 makes parseLayout reject
// the field. Failed format checks leave through fail as a FormatError.
int storedSize(FieldType type, int s)
{
    switch (type) {
    case FieldType::Alpha:
    case FieldType::Bytes: return s >= 1 && s <= 255 ? s : 0;
    case FieldType::Short: return s == 2 ? 2 : 0;
    case FieldType::Logical: return s == 1 ? 1 : 0;
    case FieldType::Date:
    case FieldType::Long:
    case FieldType::Time:
    case FieldType::AutoInc: return s == 4 ? 4 : 0;
    case FieldType::Money:
    case FieldType::Number:
    case FieldType::Timestamp: return s == 8 ? 8 : 0;
    case FieldType::Bcd: return s >= 0 && s <= 32 ? 17 : 0; // the size byte holds the digits
    case FieldType::Memo:
    case FieldType::FmtMemo: return s >= 11 && s <= 250 ? s : 0; // leader + 10 bytes
    case FieldType::Blob:
    case FieldType::Ole:
    case FieldType::Graphic: return s >= 10 && s <= 250 ? s : 0;
    }
    return 0;
}

QString decodeText(const unsigned char* p, int len, int codePage)
{
    return common::fromCodePage(QByteArrayView(p, len), codePage);
}

QByteArray encodeText(const QString& text, int codePage)
{
    return common::toCodePage(text, codePage);
}

int encodeTextInto(unsigned char* p, int n, const QString& text, int codePage)
{
    if (codePage == 1250) {
        // The common case, without a temporary. Every character is checked, also those past
        // the cut, as encodeText does.
        const qsizetype m = std::min<qsizetype>(n, text.size());
        // One UTF-16 unit becomes one byte here, so the cut can be made on the text before
        // encoding. With n = 5 and 8 characters, the first 5 are written and the last 3 are just
        // tested by fitsAnsi.
        const qsizetype written =
            common::encodeAnsiInto(QStringView(text).first(m), reinterpret_cast<char*>(p));
        if (m < text.size() && !common::fitsAnsi(QStringView(text).sliced(m)))
            common::toAnsi(text); // throws, naming the character
        return int(written);
    }
    // A multi-byte character is never split by the cut: the text is cut by characters until
    // its bytes fit.
    QByteArray bytes = common::toCodePage(text, codePage);
    // Characters are dropped from the end and the rest encoded again until it fits: three two-byte
    // characters (6 bytes) in a field of 5 become two characters, 4 bytes. The full encoding above
    // comes first so that a character past the cut that the code page lacks still throws.
    for (qsizetype chars = text.size(); bytes.size() > n && chars > 0;) {
        --chars;
        bytes = common::toCodePage(QStringView(text).first(chars), codePage);
    }
    std::memcpy(p, bytes.constData(), size_t(bytes.size()));
    return int(bytes.size());
}

// Timestamp counts as numeric here although decodeValue hands it out as raw bytes; Logical and Bcd
// do not count.
bool isNumericKeyType(FieldType type)
{
    switch (type) {
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Money:
    case FieldType::Number:
    case FieldType::Timestamp: return true;
    default: return false;
    }
}

} // namespace format

using namespace format;

namespace {

// Mirrors the values of FieldType, so parseLayout can cast a type byte to the enum once it passes
// here. A type added to the enum needs an entry here and in storedSize, or tables using it are
// rejected.
bool isKnownType(int t)
{
    switch (t) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x09:
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x10:
    case 0x14:
    case 0x15:
    case 0x16:
    case 0x17:
    case 0x18: return true;
    default: return false;
    }
}

// Does not return, so the code after a failed check may rely on the condition having held.
[[noreturn]] void fail(const QString& fileName, const QString& what)
{
    throw FormatError(fileName.isEmpty() ? what : fileName + QStringLiteral(": ") + what);
}

// Reads a NUL-terminated string inside [pos, end); advances pos past the NUL.
bool readCString(const unsigned char* d, int& pos, int end, QByteArray& out)
{
    const int start = pos;
    while (pos < end && d[pos] != 0)
        ++pos;
    // No NUL before end: out is left as it was, while pos has already moved to end.
    if (pos >= end)
        return false;
    out = QByteArray(reinterpret_cast<const char*>(d + start), pos - start);
    ++pos;
    return true;
}

} // namespace

Layout format::parseLayout(QByteArrayView bytes, const QString& name)
{
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    // This minimum covers the fixed offsets read just below. The encryption and code page fields
    // of level 4 lie beyond it and have to wait for the header size checks.
    if (size < kFieldInfoV3)
        fail(name,
             size == 0 ? QStringLiteral("empty file, not a Paradox table")
                       : QStringLiteral("truncated header, not a Paradox table"));

    Layout l;
    Header& h = l.header;
    h.recordSize = le16(d + kRecordSize);
    h.headerSize = le16(d + kHeaderSize);
    h.fileType = d[kFileType];
    h.blockSizeKB = d[kBlockSize];
    h.recordCount = le32(d + kRecordCount);
    h.fileVersion = d[kFileVersion];
    h.keyFieldCount = le16(d + kKeyFieldCount);
    const int fieldCount = le16(d + kFieldCount);

    // Types 0 and 2 go on. Type 1 and the others up to 8 are reported as index files, so 5 gives
    // that text and 9 gives the plain "not a Paradox table".
    if (h.fileType != kFileTypeKeyed && h.fileType != kFileTypeUnkeyed)
        fail(name,
             h.fileType == kFileTypeIndex || h.fileType <= 8
                 ? QStringLiteral("an index file, not a Paradox table")
                 : QStringLiteral("not a Paradox table"));
    if (h.fileVersion < 3 || h.fileVersion > kVersion7)
        fail(name, QStringLiteral("not a Paradox table (unknown file version %1)").arg(h.fileVersion));
    const int bk = h.blockSizeKB;
    if (!(bk == 1 || bk == 2 || bk == 3 || bk == 4 || bk == 8 || bk == 16 || bk == 32))
        fail(name, QStringLiteral("not a Paradox table (block size code %1)").arg(bk));
    const bool v4 = h.fileVersion >= 4;
    const int fieldInfo = v4 ? kFieldInfoV4 : kFieldInfoV3;
    // Together with the next check this guarantees that the file reaches the field list, so from
    // level 4 on the reads at kEncryption2 and kCodePage stay inside the bytes.
    if (h.headerSize < fieldInfo)
        fail(name, QStringLiteral("not a Paradox table (header size %1)").arg(h.headerSize));
    if (h.headerSize > size)
        fail(name, QStringLiteral("truncated header"));
    if (fieldCount < 1 || fieldCount > 255)
        fail(name, QStringLiteral("damaged header: %1 fields").arg(fieldCount));
    if (h.keyFieldCount > fieldCount)
        fail(name,
             QStringLiteral("damaged header: %1 key fields of %2").arg(h.keyFieldCount).arg(fieldCount));
    // Applies to type 0 alone; an unkeyed table with a non-zero key field count is accepted.
    if (h.fileType == kFileTypeKeyed && h.keyFieldCount == 0)
        fail(name, QStringLiteral("damaged header: a keyed table without key fields"));
    const quint32 encryption = v4 ? le32(d + kEncryption2) : le32(d + kEncryption1);
    if (encryption != 0)
        fail(name, QStringLiteral("encrypted tables are not supported"));
    // A level-3 header yields 0, which languageOf later turns into the default code page.
    h.codePage = v4 ? le16(d + kCodePage) : 0;

    // Field types and sizes.
    const int hs = h.headerSize;
    int pos = fieldInfo;
    if (pos + 2 * fieldCount > hs)
        fail(name, QStringLiteral("truncated header (field list)"));
    h.fields.resize(fieldCount);
    int recordSize = 0;
    for (int i = 0; i < fieldCount; ++i, pos += 2) {
        const int t = d[pos];
        const int s = d[pos + 1];
        if (!isKnownType(t))
            fail(name,
                 QStringLiteral("damaged header: field %1 has the unknown type 0x%2")
                     .arg(i + 1)
                     .arg(t, 2, 16, QLatin1Char('0')));
        const auto type = FieldType(t);
        // The stored size replaces the declared one: a Bcd field with 6 digits gets size 17, and
        // its digit count is not kept in the FieldDef.
        const int stored = storedSize(type, s);
        if (stored == 0)
            fail(name,
                 QStringLiteral("damaged header: field %1 has the invalid size %2 for its type")
                     .arg(i + 1)
                     .arg(s));
        h.fields[i].type = type;
        h.fields[i].size = stored;
        // The offset is the sum of the sizes before it: a Long, an Alpha of 20 and a Money get
        // offsets 0, 4 and 24, and the record takes 32 bytes.
        l.offsets.push_back(recordSize);
        recordSize += stored;
    }
    // Decoding relies on the summed offsets, so they must agree with the header. As there is at
    // least one field and each takes at least one byte, equality also rules out a zero record size
    // in the divisions further on.
    if (recordSize != h.recordSize)
        fail(name,
             QStringLiteral("damaged header: record size %1, fields take %2")
                 .arg(h.recordSize)
                 .arg(recordSize));

    // Pointer slots, table name, field names, field numbers, sort order name.
    pos += 4 + 4 * fieldCount;
    // The table name has a slot of fixed width that depends on the level. With 7 fields at level 7
    // the list starts at 120 and ends at 134, the slot starts at 166, and the field names follow
    // at 427.
    const int tableNameLen = h.fileVersion >= kVersion7 ? kTableNameV7 : kTableNameOld;
    if (pos + tableNameLen > hs)
        fail(name, QStringLiteral("truncated header (table name)"));
    {
        // A separate cursor reads the name, because pos must advance by the whole slot whatever
        // the name's length. A name without a NUL is taken as filling the slot.
        int p = pos;
        QByteArray tn;
        if (!readCString(d, p, pos + tableNameLen, tn))
            tn = QByteArray(reinterpret_cast<const char*>(d + pos), tableNameLen);
        h.tableName = common::fromCodePage(tn, h.codePage);
    }
    pos += tableNameLen;
    for (int i = 0; i < fieldCount; ++i) {
        QByteArray fn;
        if (!readCString(d, pos, hs, fn))
            fail(name, QStringLiteral("truncated header (field names)"));
        h.fields[i].name = common::fromCodePage(fn, h.codePage);
    }
    // Field numbers, then the sort order name; older files may leave these out.
    pos += 2 * fieldCount;
    // pos may already lie past the header end here, hence the test before reading. A missing name
    // stays empty, which languageOf takes as a sign to use the default sort order.
    QByteArray sortName;
    if (pos < hs && readCString(d, pos, hs, sortName))
        h.sortOrderName = QString::fromLatin1(sortName);
    h.sortOrderId = d[kSortOrder];

    // Blocks: only whole blocks inside the file count.
    l.blockSize = bk * 1024;
    l.fileBlocks = le16(d + kFileBlocks);
    l.firstBlock = le16(d + kFirstBlock);
    // The division drops a partial block at the end: 10340 bytes with a 2048-byte header and
    // 4096-byte blocks hold 2 blocks, and the remaining 100 bytes are ignored.
    const qsizetype blocksInFile = (size - hs) / l.blockSize;
    if (l.fileBlocks > blocksInFile)
        fail(name,
             QStringLiteral("truncated file: %1 blocks declared, %2 present")
                 .arg(l.fileBlocks)
                 .arg(blocksInFile));
    // Records do not span blocks, so the remainder is unused space: a 61-byte record in a 4 KB
    // block gives (4096 - 6) / 61 = 67.
    const qint64 perBlock = (l.blockSize - kBlockHeader) / h.recordSize;
    if (perBlock < 1)
        fail(name, QStringLiteral("damaged header: records larger than a block"));
    // Bounds the record count by what the file really contains, before parse reserves memory for
    // that many records.
    if (qint64(h.recordCount) > perBlock * l.fileBlocks)
        fail(name,
             QStringLiteral("damaged header: %1 records cannot fit in %2 blocks")
                 .arg(h.recordCount)
                 .arg(l.fileBlocks));
    if (h.recordCount > 0 && (l.firstBlock < 1 || l.firstBlock > l.fileBlocks))
        fail(name,
             QStringLiteral("damaged block chain: first block %1 of %2").arg(l.firstBlock).arg(l.fileBlocks));
    return l;
}

namespace {

// Expects p to have f.size readable bytes. Alpha is blank when its first byte is NUL, whatever
// follows; the other types are blank when all their bytes are zero.
Value decodeValue(const unsigned char* p, const FieldDef& f, int codePage)
{
    const int n = f.size;
    switch (f.type) {
    case FieldType::Alpha: {
        if (p[0] == 0)
            return std::monostate{};
        int len = 0;
        while (len < n && p[len] != 0)
            ++len;
        return decodeText(p, len, codePage);
    }
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Short:
    case FieldType::Logical:
        // A real zero is not mistaken for blank, since its sign bit is stored flipped: a Long 0 is
        // 80 00 00 00 and 5 is 80 00 00 05.
        if (allZero(p, n))
            return std::monostate{};
        return qint32(decodeInt(p, n));
    case FieldType::Money:
    case FieldType::Number:
        // 0.0 is stored as 80 followed by seven zero bytes, so it too differs from blank.
        if (allZero(p, n))
            return std::monostate{};
        return decodeDouble(p);
    default:
        if (allZero(p, n))
            return std::monostate{};
        return QByteArray(reinterpret_cast<const char*>(p), n);
    }
}

// The texts of one read in one allocation instead of one each: every QString holds a reference
// to the block and points at its own NUL-terminated characters, as a QString of its own does.
// QString copies a shared text out before changing it, and the block goes with its last text.
class TextBlock {
public:
    // units must cover every text to be decoded plus one NUL for each; decode does not check the
    // room left.
    explicit TextBlock(qsizetype units) : block_(QTypedArrayData<char16_t>::allocate(units))
    {
        if (!block_.data())
            throw std::bad_alloc();
    }

    // len bytes of a single-byte code page, by its table.
    QString decode(const unsigned char* p, int len, const char16_t* table)
    {
        char16_t* s = block_.data() + used_;
        for (int i = 0; i < len; ++i)
            s[i] = table[p[i]];
        s[len] = u'\0';
        // Texts of 3 and 5 characters take units 0-3 and 4-9, leaving used_ at 10.
        used_ += len + 1;
        // The reference count is shared by all texts of the read, so a single text kept by a
        // caller holds the memory of the whole block.
        QString::DataPointer text = block_; // one more reference to the block
        text.ptr = s;
        text.size = len;
        return QString(std::move(text));
    }

private:
    QString::DataPointer block_;
    qsizetype used_ = 0;
};

// Gives n when the field is full and has no NUL.
int textLength(const unsigned char* p, int n)
{
    return int(std::find(p, p + n, 0) - p);
}

QString baseName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Reads a whole file; the descriptor is closed on every path.
QByteArray readWholeFile(const QString& path)
{
    common::OsFile file = common::OsFile::open(path, common::OsFile::Mode::Read);
    const qint64 size = file.size();
    // The largest table the format can describe: a 64 KB header and 65535 blocks of 32 KB.
    constexpr qint64 kMaxSize = 65535 + qint64(65535) * 32768;
    if (size > kMaxSize)
        throw FormatError(baseName(path) + QStringLiteral(": too large for a Paradox table"));
    QByteArray buf(qsizetype(size), Qt::Uninitialized);
    qsizetype got = 0;
    // One read may deliver fewer bytes than asked for, so it is repeated until the size taken at
    // the start is reached.
    while (got < buf.size()) {
        const qint64 r = file.read(buf.data() + got, buf.size() - got);
        if (r == 0)
            break; // the file shrank while we read it: parse what is there
        got += r;
    }
    // Cuts off the part of the buffer that was never filled. If declared blocks are now missing,
    // parseLayout reports a truncated file.
    buf.truncate(got);
    return buf;
}

} // namespace

// Needs the layout parseLayout made from the same bytes: that is where fileBlocks was checked
// against the file, so a block number in range is enough to read the block. The result is in link
// order, which may differ from file order.
std::vector<BlockRef> format::walkChain(QByteArrayView bytes, const Layout& l, const QString& fileName)
{
    const Header& h = l.header;
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
    const int rs = h.recordSize;
    std::vector<BlockRef> blocks;
    if (h.recordCount == 0 && (l.firstBlock == 0 || l.fileBlocks == 0))
        return blocks;

    // Blocks are numbered from 1, as link 0 ends the chain; the extra entry lets the number serve
    // as index.
    std::vector<bool> seen(size_t(l.fileBlocks) + 1, false);
    qint64 total = 0;
    int block = l.firstBlock;
    int prev = 0;
    // Each block is visited at most once, so the walk ends after fileBlocks steps at most.
    while (block != 0) {
        if (block < 1 || block > l.fileBlocks)
            fail(fileName,
                 QStringLiteral("damaged block chain: block %1 of %2 (after block %3)")
                     .arg(block)
                     .arg(l.fileBlocks)
                     .arg(prev));
        if (seen[size_t(block)])
            fail(fileName, QStringLiteral("damaged block chain: block %1 is linked twice").arg(block));
        seen[size_t(block)] = true;
        // Block 3 behind a 2048-byte header with 4096-byte blocks starts at 2048 + 2 * 4096 =
        // 10240.
        const qsizetype off = qsizetype(h.headerSize) + qsizetype(block - 1) * l.blockSize;
        const unsigned char* b = d + off;
        const int next = le16(b);
        // The block stores the offset of its last record, not a count, and a negative value means
        // an empty block. With 61-byte records 0 means one record, 122 means three, and FFC3 (-61)
        // means none.
        const int lastOffset = std::int16_t(le16(b + 4));
        int count = 0;
        if (lastOffset >= 0) {
            if (lastOffset % rs != 0)
                fail(fileName,
                     QStringLiteral("damaged block %1: record offset %2 with records of %3 bytes")
                         .arg(block)
                         .arg(lastOffset)
                         .arg(rs));
            count = lastOffset / rs + 1;
            if (kBlockHeader + qint64(count) * rs > l.blockSize)
                fail(fileName,
                     QStringLiteral("damaged block %1: %2 records do not fit").arg(block).arg(count));
        }
        total += count;
        // Tested inside the loop, so the walk stops at the first surplus block; too few records
        // can be noticed only after the last one.
        if (total > qint64(h.recordCount))
            fail(fileName,
                 QStringLiteral("damaged table: the blocks hold more than the %1 records in the header")
                     .arg(h.recordCount));
        blocks.push_back({block, off, count});
        prev = block;
        block = next;
    }
    if (total != qint64(h.recordCount))
        fail(fileName,
             QStringLiteral("damaged table: the header counts %1 records, the blocks hold %2")
                 .arg(h.recordCount)
                 .arg(total));
    return blocks;
}

Language languageOf(const Header& h)
{
    Language l;
    if (h.codePage > 0)
        l.codePage = h.codePage;
    // Name and id are taken together or not at all, so an id from the header is not paired with
    // the default name.
    if (!h.sortOrderName.isEmpty()) {
        l.sortOrderName = h.sortOrderName;
        l.sortOrderId = h.sortOrderId;
    }
    return l;
}

// Wants the bytes of the whole file, not just the header: parseLayout compares the declared blocks
// with the size, so a header cut off from its data blocks fails as truncated.
Header parseHeader(QByteArrayView bytes, const QString& fileName)
{
    return parseLayout(bytes, fileName).header;
}

TableData parse(QByteArrayView bytes, const QString& fileName)
{
    Layout l = parseLayout(bytes, fileName);
    TableData out;
    // The move empties the strings and the field list of l.header, but its plain numbers remain,
    // and those are what walkChain reads from l below. The fields must be taken from out.header
    // from here on.
    out.header = std::move(l.header);
    const Header& h = out.header;
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
    const int rs = h.recordSize;
    const int nf = int(h.fields.size());
    out.records.reserve(h.recordCount);

    if (h.recordCount == 0 && (l.firstBlock == 0 || l.fileBlocks == 0))
        return out;

    const std::vector<BlockRef> blocks = walkChain(bytes, l, fileName);
    // A single-byte code page decodes every text into one block, sized by a first pass.
    const char16_t* table = common::singleByteTable(h.codePage);
    // Without a table for the code page no field is marked, and Alpha values go through
    // decodeValue, each with a string of its own.
    std::vector<bool> isText(size_t(nf), false);
    for (int f = 0; f < nf; ++f)
        isText[size_t(f)] = table && h.fields[size_t(f)].type == FieldType::Alpha;
    qsizetype units = 0;
    for (const BlockRef& b : blocks) {
        for (int r = 0; r < b.count; ++r) {
            const unsigned char* rec = d + b.offset + kBlockHeader + qsizetype(r) * rs;
            for (int f = 0; f < nf; ++f) {
                // Must select and measure texts exactly as the decoding loop does, or the block
                // would be too small. A text of 5 characters in a field of 20 adds 6 units.
                if (isText[size_t(f)] && rec[l.offsets[size_t(f)]] != 0)
                    units += textLength(rec + l.offsets[size_t(f)], h.fields[size_t(f)].size) + 1;
            }
        }
    }
    // Stays empty when there is nothing to decode. The loop below uses it only for a non-blank
    // text, and one such text already makes units positive.
    std::optional<TextBlock> texts;
    if (units > 0)
        texts.emplace(units);

    for (const BlockRef& b : blocks) {
        for (int r = 0; r < b.count; ++r) {
            const unsigned char* rec = d + b.offset + kBlockHeader + qsizetype(r) * rs;
            Record& values = out.records.emplace_back();
            // For more than Record::kInline fields this makes one heap allocation of the right
            // size instead of growing by doubling.
            values.reserve(size_t(nf));
            for (int f = 0; f < nf; ++f) {
                const unsigned char* p = rec + l.offsets[size_t(f)];
                const FieldDef& field = h.fields[size_t(f)];
                if (!isText[size_t(f)])
                    values.push_back(decodeValue(p, field, h.codePage));
                else if (p[0] == 0)
                    values.emplace_back(std::monostate{});
                else
                    values.emplace_back(texts->decode(p, textLength(p, field.size), table));
            }
        }
    }
    return out;
}

TableData readFile(const QString& path)
{
    const QByteArray bytes = readWholeFile(path);
    TableData data = parse(bytes, baseName(path));
    // Shares the buffer already read. The decoded values hold copies of their own, so they do not
    // depend on these bytes staying alive.
    data.bytes = bytes;
    return data;
}

Header readHeaderFile(const QString& path)
{
    // Reads the data blocks too, because parseHeader checks the header against the full file size.
    const QByteArray bytes = readWholeFile(path);
    return parseHeader(bytes, baseName(path));
}

} // namespace paradox
