// The writer: a whole table at once, records in key order along a freshly packed block chain.
#include "store/paradox/Format.h"
#include "store/paradox/Paradox.h"

#include "common/Ansi.h"
#include "common/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

#include <algorithm>
#include <limits>

namespace paradox {

using namespace format;

namespace {

constexpr int kIndexBlockSizeKB = 2; // .PX blocks: 204 entries of a Long key each

[[noreturn]] void badValue(const FieldDef& f, const QString& what)
{
    throw common::DatabaseError(QStringLiteral("Field '%1': %2").arg(f.name, what));
}

void encodeValue(unsigned char* p, const FieldDef& f, const Value& v, int codePage)
{
    if (std::holds_alternative<std::monostate>(v))
        return; // blank: the bytes stay zero
    const int n = f.size;
    switch (f.type) {
    case FieldType::Alpha: {
        const QString* text = std::get_if<QString>(&v);
        if (!text)
            badValue(f, QStringLiteral("a text field needs a text value"));
        // Text is cut at the field size; a NUL inside it would end the text on reading anyway.
        encodeTextInto(p, n, *text, codePage);
        return;
    }
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Short:
    case FieldType::Logical: {
        const qint32* i = std::get_if<qint32>(&v);
        if (!i)
            badValue(f, QStringLiteral("an integer field needs an integer value"));
        // The smallest value of each width is the blank pattern; it cannot be stored.
        const qint64 lo = n == 4 ? -2147483647LL : n == 2 ? -32767 : 0;
        const qint64 hi = n == 4 ? 2147483647LL : n == 2 ? 32767 : 1;
        if (*i < lo || *i > hi)
            badValue(f, QStringLiteral("the value %1 is out of range").arg(*i));
        encodeInt(p, n, *i);
        return;
    }
    case FieldType::Money:
    case FieldType::Number: {
        double d = 0;
        if (const double* x = std::get_if<double>(&v))
            d = *x;
        else if (const qint32* i = std::get_if<qint32>(&v))
            d = *i;
        else
            badValue(f, QStringLiteral("a number field needs a number value"));
        if (!std::isfinite(d))
            badValue(f, QStringLiteral("the value is not a finite number"));
        encodeDouble(p, d);
        return;
    }
    case FieldType::Timestamp:
    case FieldType::Bytes: {
        const QByteArray* raw = std::get_if<QByteArray>(&v);
        if (!raw)
            badValue(f, QStringLiteral("this field needs raw bytes"));
        std::memcpy(p, raw->constData(), size_t(std::min<qsizetype>(n, raw->size())));
        return;
    }
    default: badValue(f, QStringLiteral("fields of this type cannot be written"));
    }
}

void checkFields(const std::vector<FieldDef>& fields, int keyFieldCount)
{
    if (fields.empty() || fields.size() > 255)
        throw common::DatabaseError(QStringLiteral("A table needs 1 to 255 fields"));
    if (keyFieldCount < 0 || keyFieldCount > int(fields.size()))
        throw common::DatabaseError(QStringLiteral("Invalid number of key fields"));
    for (const FieldDef& f : fields) {
        switch (f.type) {
        case FieldType::Memo:
        case FieldType::Blob:
        case FieldType::FmtMemo:
        case FieldType::Ole:
        case FieldType::Graphic:
        case FieldType::Bcd: badValue(f, QStringLiteral("fields of this type cannot be written"));
        default: break;
        }
        if (storedSize(f.type, f.size) != f.size)
            badValue(f, QStringLiteral("invalid size %1 for its type").arg(f.size));
    }
}

// How a record is named in a message: its position, and its first field (the key) when that
// is a number.
QString recordLabel(const std::vector<FieldDef>& fields, const Record& rec, qsizetype index)
{
    const QString n = QStringLiteral("%1. rekord").arg(index + 1);
    if (const qint32* k = rec.empty() ? nullptr : std::get_if<qint32>(&rec.front()))
        return n + QStringLiteral(" (%1 = %2)").arg(fields.front().name).arg(*k);
    return n;
}

void appendCString(QByteArray& out, const QByteArray& s)
{
    out.append(s);
    out.append('\0');
}

// Each field's offset in a record, the record's size and how many records fill a block.
struct RecordLayout {
    std::vector<int> offsets;
    int recordSize = 0;
    int perBlock = 0;
};

RecordLayout recordLayoutOf(const std::vector<FieldDef>& fields)
{
    RecordLayout l;
    for (const FieldDef& f : fields) {
        l.offsets.push_back(l.recordSize);
        l.recordSize += f.size;
    }
    l.perBlock = l.recordSize > 0 ? (kWriteBlockSizeKB * 1024 - kBlockHeader) / l.recordSize : 0;
    return l;
}

// Where each record lies in the file: records fill the blocks in order, a block after the other.
struct Slots {
    const std::vector<FieldDef>& fields;
    const std::vector<int>& offsets;
    int recordSize, perBlock, headerSize, blockSize, codePage;

    unsigned char* at(unsigned char* d, qsizetype r) const
    {
        return d + headerSize + (r / perBlock) * blockSize + kBlockHeader + (r % perBlock) * recordSize;
    }
    // Record r, refused when its values do not match the fields.
    const Record& recordAt(const std::vector<Record>& records, qsizetype r) const
    {
        const Record& rec = records[size_t(r)];
        if (rec.size() != fields.size())
            throw common::DatabaseError(QStringLiteral("Record %1 has %2 values for %3 fields")
                                            .arg(r + 1)
                                            .arg(rec.size())
                                            .arg(fields.size()));
        return rec;
    }
    // Encodes record r into its slot, which must be zero.
    unsigned char* encode(unsigned char* d, const std::vector<Record>& records, qsizetype r) const
    {
        const Record& rec = recordAt(records, r);
        const int nf = int(fields.size());
        unsigned char* p = at(d, r);
        for (int f = 0; f < nf; ++f)
            encodeField(p + offsets[size_t(f)], rec, r, f);
        return p;
    }
    // Encodes again the fields of record r whose bits are set in `which`. The others keep their
    // bytes, but a value among them that no write takes (a damaged byte read) still refuses the
    // record, as encoding it whole would.
    void encodeFields(unsigned char* d, const std::vector<Record>& records, qsizetype r, std::uint64_t which) const
    {
        const Record& rec = recordAt(records, r);
        const int nf = int(fields.size());
        unsigned char* p = at(d, r);
        unsigned char scratch[256];
        for (int f = 0; f < nf; ++f) {
            const FieldDef& def = fields[size_t(f)];
            if (which & (std::uint64_t(1) << f)) {
                std::memset(p + offsets[size_t(f)], 0, size_t(def.size));
                encodeField(p + offsets[size_t(f)], rec, r, f);
                continue;
            }
            // A text read from the file is written back unless a byte of it read as U+FFFD.
            const QString* text = std::get_if<QString>(&rec[size_t(f)]);
            if (def.type == FieldType::Alpha && text && !text->contains(QChar(0xFFFD)))
                continue;
            std::memset(scratch, 0, size_t(def.size));
            encodeField(scratch, rec, r, f);
        }
    }
    // Field f of record r into the field's bytes at p.
    void encodeField(unsigned char* p, const Record& rec, qsizetype r, int f) const
    {
        try {
            encodeValue(p, fields[size_t(f)], rec[size_t(f)], codePage);
        } catch (const common::EncodingError& e) {
            throw common::EncodingError(QStringLiteral("%1, '%2' mező: %3")
                                            .arg(recordLabel(fields, rec, r), fields[size_t(f)].name, e.text()));
        }
    }
};

struct KeyOrder {
    int bytes = 0;
    bool numeric = false;
};

KeyOrder keyOrderOf(const std::vector<FieldDef>& fields, int keyFieldCount)
{
    // With numeric key fields the encoded keys compare as bytes, so a record out of order or a
    // repeated key is caught here instead of leaving an index that lies.
    KeyOrder k{0, keyFieldCount > 0};
    for (int i = 0; i < keyFieldCount; ++i) {
        k.bytes += fields[size_t(i)].size;
        k.numeric = k.numeric && isNumericKeyType(fields[size_t(i)].type);
    }
    return k;
}

} // namespace

QByteArray serialize(const std::vector<FieldDef>& fields, int keyFieldCount,
                     const std::vector<Record>& records, const QString& tableName, const Language& language)
{
    const int codePage = language.codePage;
    checkFields(fields, keyFieldCount);
    const int nf = int(fields.size());
    const RecordLayout rl = recordLayoutOf(fields);
    const std::vector<int>& offsets = rl.offsets;
    const int recordSize = rl.recordSize;
    const int blockSize = kWriteBlockSizeKB * 1024;
    const int perBlock = rl.perBlock;
    if (perBlock < 1)
        throw common::DatabaseError(QStringLiteral("Record too large"));
    const qsizetype blockCount = (qsizetype(records.size()) + perBlock - 1) / perBlock;
    if (blockCount > 65535)
        throw common::DatabaseError(QStringLiteral("Too many records for one table"));

    // The variable part of the header: field info, pointer slots (zero on disk), table name,
    // field names, field numbers and the sort order name.
    QByteArray var;
    for (const FieldDef& f : fields) {
        var.append(char(f.type));
        var.append(char(f.size));
    }
    var.append(QByteArray(4 + 4 * nf, '\0'));
    QByteArray name = common::toCodePage(tableName, codePage).left(kTableNameV7 - 1);
    name.append(QByteArray(kTableNameV7 - name.size(), '\0'));
    var.append(name);
    for (const FieldDef& f : fields)
        appendCString(var, common::toCodePage(f.name, codePage));
    for (int i = 1; i <= nf; ++i) {
        var.append(char(i & 0xFF));
        var.append(char(i >> 8));
    }
    appendCString(var, language.sortOrderName.toLatin1());
    const int realHeaderSize = kFieldInfoV4 + int(var.size());
    const int headerSize = (realHeaderSize + 0x7FF) / 0x800 * 0x800;

    QByteArray out(headerSize + blockCount * blockSize, '\0');
    auto* d = reinterpret_cast<unsigned char*>(out.data());
    putLe16(d + kRecordSize, recordSize);
    putLe16(d + kHeaderSize, headerSize);
    d[kFileType] = keyFieldCount > 0 ? kFileTypeKeyed : kFileTypeUnkeyed;
    d[kBlockSize] = kWriteBlockSizeKB;
    putLe32(d + kRecordCount, quint32(records.size()));
    putLe16(d + kNextBlock, quint32(blockCount));
    putLe16(d + kFileBlocks, quint32(blockCount));
    putLe16(d + kFirstBlock, blockCount > 0 ? 1 : 0);
    putLe16(d + kLastBlock, quint32(blockCount));
    putLe16(d + kFieldCount, nf);
    putLe16(d + kKeyFieldCount, keyFieldCount);
    putLe32(d + kEncryption1, 0xFF00FF00u); // from level 4 on: encryption lives at 0x5C
    d[kSortOrder] = std::uint8_t(language.sortOrderId);
    d[kFileVersion] = kVersion7;
    putLe16(d + kMaxBlocks, quint32(blockCount));
    d[0x3E] = 0x1F; // constant in every level 4+ table seen
    d[0x3F] = 0x0F;
    putLe16(d + kRealHeaderSize, realHeaderSize);
    d[0x56] = 0x20;
    putLe16(d + 0x58, 0x010C); // level again, twice
    putLe16(d + 0x5A, 0x010C);
    putLe16(d + 0x64, nf + 1); // highest field id
    putLe16(d + kCodePage, quint32(codePage));
    d[0x6C] = 1;
    d[0x6D] = 1;
    std::memcpy(d + kFieldInfoV4, var.constData(), size_t(var.size()));

    const KeyOrder key = keyOrderOf(fields, keyFieldCount);
    const int keyBytes = key.bytes;
    const bool numericKey = key.numeric;

    const Slots layout{fields, offsets, recordSize, perBlock, headerSize, blockSize, codePage};
    for (qsizetype r = 0; r < qsizetype(records.size()); ++r) {
        unsigned char* p = layout.encode(d, records, r);
        if (numericKey && r > 0 && std::memcmp(layout.at(d, r - 1), p, size_t(keyBytes)) >= 0)
            throw common::DatabaseError(
                QStringLiteral("Record %1 is not in key order (or repeats a key)").arg(r + 1));
    }
    for (qsizetype i = 0; i < blockCount; ++i) {
        unsigned char* b = d + headerSize + i * blockSize;
        const qsizetype inBlock = std::min<qsizetype>(perBlock, qsizetype(records.size()) - i * perBlock);
        putLe16(b, i + 1 < blockCount ? quint32(i + 2) : 0);
        putLe16(b + 2, quint32(i));
        putLe16(b + 4, quint32((inBlock - 1) * recordSize));
    }
    return out;
}

QByteArray serializeReplaced(const std::vector<FieldDef>& fields, int keyFieldCount,
                             const std::vector<Record>& records, const Language& language, QByteArray previous,
                             const std::vector<std::size_t>& replaced,
                             const std::vector<std::uint64_t>& changedFields)
{
    checkFields(fields, keyFieldCount);
    const RecordLayout rl = recordLayoutOf(fields);
    const std::vector<int>& offsets = rl.offsets;
    const int recordSize = rl.recordSize;
    const int blockSize = kWriteBlockSizeKB * 1024;
    const int perBlock = rl.perBlock;
    if (previous.size() < kFieldInfoV4 || perBlock < 1)
        return {};
    const auto* old = reinterpret_cast<const unsigned char*>(previous.constData());
    const int headerSize = le16(old + kHeaderSize);
    const qsizetype blockCount = (qsizetype(records.size()) + perBlock - 1) / perBlock;
    // Only bytes this writer laid out for as many records of these fields will do.
    if (le16(old + kRecordSize) != recordSize || le32(old + kRecordCount) != records.size()
        || le16(old + kFieldCount) != int(fields.size()) || le16(old + kKeyFieldCount) != keyFieldCount
        || old[kBlockSize] != kWriteBlockSizeKB || le16(old + kCodePage) != language.codePage
        || old[kSortOrder] != std::uint8_t(language.sortOrderId)
        || previous.size() != headerSize + blockCount * blockSize)
        return {};
    for (std::size_t r : replaced)
        if (r >= records.size())
            return {};

    QByteArray out = std::move(previous);
    auto* d = reinterpret_cast<unsigned char*>(out.data()); // a copy of its own when shared
    const Slots layout{fields, offsets, recordSize, perBlock, headerSize, blockSize, language.codePage};
    const KeyOrder key = keyOrderOf(fields, keyFieldCount);
    // Each field lies in bytes of its own, so a field that did not change keeps its bytes.
    const bool byField = changedFields.size() == replaced.size() && fields.size() <= 64;
    for (std::size_t k = 0; k < replaced.size(); ++k) {
        const qsizetype r = qsizetype(replaced[k]);
        if (byField)
            layout.encodeFields(d, records, r, changedFields[k]);
        else {
            std::memset(layout.at(d, r), 0, size_t(recordSize));
            layout.encode(d, records, r);
        }
    }
    if (key.numeric) {
        for (std::size_t r : replaced) {
            const qsizetype i = qsizetype(r);
            if ((i > 0 && std::memcmp(layout.at(d, i - 1), layout.at(d, i), size_t(key.bytes)) >= 0)
                || (i + 1 < qsizetype(records.size())
                    && std::memcmp(layout.at(d, i), layout.at(d, i + 1), size_t(key.bytes)) >= 0))
                throw common::DatabaseError(
                    QStringLiteral("Record %1 is not in key order (or repeats a key)").arg(i + 1));
        }
    }
    return out;
}

bool isOwnLayout(QByteArrayView bytes, const std::vector<FieldDef>& fields, int keyFieldCount,
                 qsizetype recordCount, const QString& tableName, const Language& language)
{
    const KeyOrder key = keyOrderOf(fields, keyFieldCount);
    const RecordLayout rl = recordLayoutOf(fields);
    const int recordSize = rl.recordSize;
    if (!key.numeric || recordSize <= 0 || rl.perBlock < 1)
        return false;
    QByteArray expected;
    try {
        expected = serialize(fields, keyFieldCount, {}, tableName, language); // the header alone
    } catch (const std::exception&) {
        return false;
    }
    const int blockSize = kWriteBlockSizeKB * 1024;
    const int perBlock = rl.perBlock;
    const qsizetype blockCount = (recordCount + perBlock - 1) / perBlock;
    const qsizetype headerSize = expected.size();
    if (blockCount > 65535 || bytes.size() != headerSize + blockCount * blockSize)
        return false;
    auto* e = reinterpret_cast<unsigned char*>(expected.data());
    putLe32(e + kRecordCount, quint32(recordCount));
    putLe16(e + kNextBlock, quint32(blockCount));
    putLe16(e + kFileBlocks, quint32(blockCount));
    putLe16(e + kFirstBlock, blockCount > 0 ? 1 : 0);
    putLe16(e + kLastBlock, quint32(blockCount));
    putLe16(e + kMaxBlocks, quint32(blockCount));
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
    if (std::memcmp(d, e, size_t(headerSize)) != 0)
        return false;
    for (qsizetype i = 0; i < blockCount; ++i) {
        const unsigned char* b = d + headerSize + i * blockSize;
        const qsizetype inBlock = std::min<qsizetype>(perBlock, recordCount - i * perBlock);
        if (le16(b) != (i + 1 < blockCount ? quint32(i + 2) : 0) || le16(b + 2) != quint32(i)
            || le16(b + 4) != quint32((inBlock - 1) * recordSize))
            return false;
    }
    // Slot order is key order, so the records sorted by key lie in their slots.
    auto slot = [&](qsizetype r) {
        return d + headerSize + (r / perBlock) * blockSize + kBlockHeader + (r % perBlock) * recordSize;
    };
    for (qsizetype r = 1; r < recordCount; ++r)
        if (std::memcmp(slot(r - 1), slot(r), size_t(key.bytes)) >= 0)
            return false;
    return true;
}

QByteArray serializePrimaryIndex(QByteArrayView dbBytes)
{
    const Layout l = parseLayout(dbBytes, QString());
    const Header& h = l.header;
    if (h.keyFieldCount < 1)
        throw common::DatabaseError(QStringLiteral("An unkeyed table has no primary index"));
    int keyBytes = 0;
    for (int i = 0; i < h.keyFieldCount; ++i)
        keyBytes += h.fields[size_t(i)].size;
    const int entrySize = keyBytes + 6;
    const int blockSize = kIndexBlockSizeKB * 1024;
    const int perBlock = (blockSize - kBlockHeader) / entrySize;
    const auto* d = reinterpret_cast<const unsigned char*>(dbBytes.data());

    struct Entry {
        const unsigned char* key; // points into the .DB or into an index block's entry
        int block;
        int count;
    };
    // The first level points at data blocks; each further level at the blocks of the one below.
    std::vector<Entry> level;
    for (const BlockRef& b : walkChain(dbBytes, l, QString()))
        if (b.count > 0)
            level.push_back({d + b.offset + kBlockHeader, b.number, b.count});

    std::vector<QByteArray> blocks; // index blocks in file order
    int levels = 0;
    qint64 entries = 0;
    int root = 0;
    while (!level.empty()) {
        ++levels;
        const int first = int(blocks.size()) + 1;
        const int n = int((level.size() + perBlock - 1) / perBlock);
        if (first - 1 + n > 65535)
            throw common::DatabaseError(QStringLiteral("Too many index blocks"));
        std::vector<Entry> parent;
        for (int i = 0; i < n; ++i) {
            QByteArray blk(blockSize, '\0');
            auto* b = reinterpret_cast<unsigned char*>(blk.data());
            const size_t from = size_t(i) * size_t(perBlock);
            const size_t to = std::min(level.size(), from + size_t(perBlock));
            qint64 sum = 0;
            for (size_t e = from; e < to; ++e) {
                unsigned char* p = b + kBlockHeader + (e - from) * size_t(entrySize);
                std::memcpy(p, level[e].key, size_t(keyBytes));
                encodeInt(p + keyBytes, 2, std::int16_t(level[e].block));
                encodeInt(p + keyBytes + 2, 2, std::int16_t(std::min(level[e].count, 32767)));
                encodeInt(p + keyBytes + 4, 2, 0);
                sum += level[e].count;
            }
            const int number = first + i;
            putLe16(b, i + 1 < n ? quint32(number + 1) : 0); // siblings of one level
            putLe16(b + 2, i > 0 ? quint32(number - 1) : 0);
            putLe16(b + 4, quint32((to - from - 1) * size_t(entrySize)));
            entries += qint64(to - from);
            blocks.push_back(blk);
            parent.push_back({nullptr, number, int(std::min<qint64>(sum, 32767))});
        }
        // Parent keys are the first keys of the child blocks, read back from the blocks.
        for (int i = 0; i < n; ++i)
            parent[size_t(i)].key =
                reinterpret_cast<const unsigned char*>(blocks[size_t(first - 1 + i)].constData())
                + kBlockHeader;
        if (n == 1) {
            root = first;
            break;
        }
        level = std::move(parent);
    }

    const int nBlocks = int(blocks.size());
    QByteArray out(0x800, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    putLe16(o + kRecordSize, entrySize);
    putLe16(o + kHeaderSize, 0x800);
    o[kFileType] = kFileTypeIndex;
    o[kBlockSize] = kIndexBlockSizeKB;
    putLe32(o + kRecordCount, quint32(entries));
    putLe16(o + kNextBlock, nBlocks);
    putLe16(o + kFileBlocks, nBlocks);
    putLe16(o + kFirstBlock, nBlocks > 0 ? 1 : 0);
    putLe16(o + kLastBlock, nBlocks);
    putLe16(o + kIndexRoot, root);
    o[kIndexLevels] = std::uint8_t(levels);
    putLe16(o + kFieldCount, h.keyFieldCount);
    o[kFileVersion] = kVersion7;
    putLe16(o + kMaxBlocks, nBlocks);
    int pos = kFieldInfoV3;
    for (int i = 0; i < h.keyFieldCount; ++i) {
        o[pos++] = std::uint8_t(h.fields[size_t(i)].type);
        o[pos++] = std::uint8_t(h.fields[size_t(i)].size);
    }
    pos += 4;
    QString pxName = h.tableName;
    const qsizetype dot = pxName.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        pxName.truncate(dot);
    const QByteArray nameBytes =
        common::toCodePage(pxName + QStringLiteral(".PX"), languageOf(h).codePage).left(kTableNameV7 - 1);
    std::memcpy(o + pos, nameBytes.constData(), size_t(nameBytes.size()));
    putLe16(o + kRealHeaderSize, pos + kTableNameV7);
    for (const QByteArray& b : blocks)
        out.append(b);
    return out;
}

} // namespace paradox
