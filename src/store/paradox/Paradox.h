#pragma once
// Paradox table files (.DB and the primary index .PX): a strict, bounded reader and a writer.
// Every count and link read from a file is checked against the file's size; a damaged or
// foreign file gives a FormatError with a clear text, never a crash or a hang.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/Errors.h"
#include "common/OsFiles.h"

namespace paradox {

enum class FieldType : std::uint8_t {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Money = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Blob = 0x0D,
    FmtMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoInc = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::Alpha;
    int size = 0; // bytes in the record
    bool operator==(const FieldDef&) const = default;
};

// A field value. Long, Short, AutoInc, Date, Time and Logical read as qint32; Money and Number
// as double; Alpha as text; every other type keeps its raw bytes. monostate is blank (null).
using Value = std::variant<std::monostate, qint32, double, QString, QByteArray>;

// A record's values, used as a std::vector<Value>. Up to kInline values lie inside the object,
// so a table's records lie in one block with their values instead of one allocation a record
// (the program's tables have seven fields); a record of more fields keeps them on the heap.
class Record {
    static_assert(QTypeInfo<QString>::isRelocatable && QTypeInfo<QByteArray>::isRelocatable);

public:
    static constexpr std::size_t kInline = 7;
    using value_type = Value;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = Value&;
    using const_reference = const Value&;
    using pointer = Value*;
    using const_pointer = const Value*;
    using iterator = Value*;
    using const_iterator = const Value*;

    Record() noexcept = default;
    explicit Record(size_type n) { resize(n); }
    Record(std::initializer_list<Value> values)
    {
        reserve(values.size());
        for (const Value& v : values)
            push_back(v);
    }
    template <typename It>
    requires(!std::is_integral_v<It>) Record(It first, It last)
    {
        for (; first != last; ++first)
            emplace_back(*first);
    }
    Record(const Record& other) : Record(other.begin(), other.end()) {}
    Record(Record&& other) noexcept { take(other); }
    Record& operator=(const Record& other)
    {
        if (this != &other) {
            Record copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    Record& operator=(Record&& other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    Record& operator=(std::initializer_list<Value> values) { return *this = Record(values); }
    ~Record() { release(); }

    size_type size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    size_type capacity() const noexcept { return heap_ ? capacity_ : kInline; }
    Value* data() noexcept { return heap_ ? heap_ : inlineValues(); }
    const Value* data() const noexcept { return heap_ ? heap_ : inlineValues(); }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size_; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size_; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    Value& operator[](size_type i) noexcept { return data()[i]; }
    const Value& operator[](size_type i) const noexcept { return data()[i]; }
    Value& at(size_type i) { return i < size_ ? data()[i] : throw std::out_of_range("Record::at"); }
    const Value& at(size_type i) const
    {
        return i < size_ ? data()[i] : throw std::out_of_range("Record::at");
    }
    Value& front() noexcept { return data()[0]; }
    const Value& front() const noexcept { return data()[0]; }
    Value& back() noexcept { return data()[size_ - 1]; }
    const Value& back() const noexcept { return data()[size_ - 1]; }

    void reserve(size_type n)
    {
        if (n <= capacity())
            return;
        Value* grown =
            static_cast<Value*>(::operator new(n * sizeof(Value), std::align_val_t(alignof(Value))));
        Value* from = data();
        for (size_type i = 0; i < size_; ++i) {
            new (grown + i) Value(std::move(from[i]));
            from[i].~Value();
        }
        freeHeap();
        heap_ = grown;
        capacity_ = std::uint32_t(n);
    }
    template <typename... Args>
    Value& emplace_back(Args&&... args)
    {
        if (size_ == capacity())
            reserve(capacity() * 2);
        Value* v = new (data() + size_) Value(std::forward<Args>(args)...);
        ++size_;
        return *v;
    }
    void push_back(const Value& v) { emplace_back(v); }
    void push_back(Value&& v) { emplace_back(std::move(v)); }
    void pop_back() noexcept { data()[--size_].~Value(); }
    void resize(size_type n)
    {
        reserve(n);
        while (size_ < n)
            emplace_back();
        while (size_ > n)
            pop_back();
    }
    void assign(size_type n, const Value& v)
    {
        clear();
        reserve(n);
        while (size_ < n)
            emplace_back(v);
    }
    void clear() noexcept
    {
        while (size_ > 0)
            pop_back();
    }

    friend bool operator==(const Record& a, const Record& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    Value* inlineValues() noexcept { return std::launder(reinterpret_cast<Value*>(inline_)); }
    const Value* inlineValues() const noexcept
    {
        return std::launder(reinterpret_cast<const Value*>(inline_));
    }
    void freeHeap() noexcept
    {
        if (heap_)
            ::operator delete(heap_, std::align_val_t(alignof(Value)));
        heap_ = nullptr;
    }
    void release() noexcept
    {
        clear();
        freeHeap();
    }
    // Takes other's values; other is left empty. This record holds none.
    void take(Record& other) noexcept
    {
        if (other.heap_) {
            heap_ = std::exchange(other.heap_, nullptr);
            capacity_ = other.capacity_;
        } else {
            // Relocated bytewise, as Qt relocates its strings: a record shifted by an insert
            // in the middle of the table costs a copy, not a move and a destruction per value.
            std::memcpy(static_cast<void*>(inline_), other.inline_, other.size_ * sizeof(Value));
        }
        size_ = std::exchange(other.size_, 0);
    }

    alignas(Value) unsigned char inline_[kInline * sizeof(Value)];
    Value* heap_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0; // of heap_
};

struct Header {
    int recordSize = 0;
    int headerSize = 0;
    int fileType = 0; // 0 keyed .DB, 2 unkeyed .DB, 1 .PX, ...
    int blockSizeKB = 0;
    quint32 recordCount = 0;
    int fileVersion = 0; // 0x0C = level 7
    int codePage = 0; // 1250, 852, 437, 1252 ...
    int keyFieldCount = 0;
    QString tableName;
    QString sortOrderName;
    int sortOrderId = 0; // the header's sort order byte
    std::vector<FieldDef> fields;
};

// A table's language setting: the code page its text is stored in and its sort order. New
// tables get Windows-1250 with the "ascii" sort order; a rewritten table keeps its own.
struct Language {
    int codePage = 1250;
    QString sortOrderName = QStringLiteral("ascii");
    int sortOrderId = 0;
    bool operator==(const Language&) const = default;
};
// The setting a table read with this header is written back with (a level-3 header without a
// code page is read, and so written, as Windows-1250).
Language languageOf(const Header& header);

struct TableData {
    Header header;
    std::vector<Record> records; // in the order of the block chain (key order for keyed tables)
    QByteArray bytes; // the file as read (readFile; shared, not copied)
};

// The file is no Paradox table or is damaged. what() is a readable English text naming the file.
class FormatError : public common::DatabaseError {
public:
    using common::DatabaseError::DatabaseError;
};

// Parses the header only (field list included). Throws FormatError; its text starts with
// "<fileName>: " when a file name is given.
Header parseHeader(QByteArrayView bytes, const QString& fileName = QString());
// Parses header and records; text is decoded by the header's code page. Throws FormatError.
TableData parse(QByteArrayView bytes, const QString& fileName = QString());

// Reads a .DB file. I/O failures throw common::IoError, format failures FormatError
// (whose text names the file).
TableData readFile(const QString& path);
Header readHeaderFile(const QString& path);

// Data blocks we write: 4 KB, 67 PLU records each (8179 records fill 123 blocks, so the
// primary index stays one level deep).
inline constexpr int kWriteBlockSizeKB = 4;

// Serialises a level-7 table (keyed when keyFieldCount > 0) with the language setting given:
// its text in that code page, its sort order in the header. The records must be in key order:
// with numeric key fields a record out of order or a repeated key throws common::DatabaseError.
// Text that does not fit its Alpha field is cut at the field size; a character the code page
// cannot hold throws common::EncodingError naming the field and the record. A value of the
// wrong kind for its field, or one the field cannot hold (the blank patterns: -2147483648 in a
// Long, -32768 in a Short; NaN or infinity in Money/Number), throws common::DatabaseError.
QByteArray serialize(const std::vector<FieldDef>& fields, int keyFieldCount,
                     const std::vector<Record>& records, const QString& tableName,
                     const Language& language = {});
// The primary index (.PX) of a keyed table serialised above: one entry per data block (first
// key, block number, record count), more levels when one index block does not hold them all.
// The bytes serialize() would give for records whose previous bytes (from serialize() or this,
// for as many records of the same fields) are known and of which only the records at
// `replaced` changed; the rest of the file is taken as it is. Empty when previous does not fit.
// With changedFields beside replaced (bit f: field f changed), only those fields are encoded
// again. previous is patched in place when nothing else shares it.
QByteArray serializeReplaced(const std::vector<FieldDef>& fields, int keyFieldCount,
                             const std::vector<Record>& records, const Language& language, QByteArray previous,
                             const std::vector<std::size_t>& replaced,
                             const std::vector<std::uint64_t>& changedFields = {});
// Whether bytes read from a file are laid out as serialize() lays out recordCount records of
// these fields (header, packed blocks in order, slots in key order of a numeric key), so that
// serializeReplaced() may start from them.
bool isOwnLayout(QByteArrayView bytes, const std::vector<FieldDef>& fields, int keyFieldCount,
                 qsizetype recordCount, const QString& tableName, const Language& language);
QByteArray serializePrimaryIndex(QByteArrayView dbBytes);

// Writes the .DB and its .PX next to it, each through a temporary file in the same folder that
// is flushed to disk and renamed over the old one; the folder is flushed too. When this returns,
// the new table is durable. On failure the old files are intact and no temporary is left behind.
// Stale secondary index files of the table (.XG?/.YG?/.X??/.Y??) are removed. A .DB or .PX
// that is read-only is never replaced: common::IoError "File access denied", nothing changed.
//
// A writer that changes one table again and again passes the same KnownIndex each time: it
// remembers the .PX this process last left on disk and that file's identity, so while the file
// there is still that one, an unchanged index is neither read back nor flushed again (two
// flushes a write: the new .DB and the folder). A caller may also fill it with an index it has
// checked against the .DB when it will check again after a power cut (the program's start-up
// does), so that an index another program left unflushed is not flushed either. Without it,
// or when the .PX changed hands, the file there is compared and flushed before it is trusted.
struct KnownIndex {
    common::FileId id; // of the .PX once it was on disk or checked; the default matches no file
    QByteArray bytes;
};
// The .DB bytes a writer's last write left on disk, for a writer that changes one table again
// and again: when it only replaced records in place since (same count, same order), only those
// are encoded again. writeTable fills it; the caller lists what it replaced since, marks any
// other change, and empties it whenever the file may have changed hands.
struct KnownRecords {
    QByteArray bytes; // empty: not known
    std::vector<std::size_t> replaced; // positions replaced since
    std::vector<std::uint64_t> changedFields; // beside replaced: bit f set when field f changed
    bool rearranged = false; // records inserted, removed or moved since
};
void writeTable(const QString& dbPath, const std::vector<FieldDef>& fields, int keyFieldCount,
                const std::vector<Record>& records, const Language& language = {},
                KnownIndex* knownIndex = nullptr, KnownRecords* knownRecords = nullptr);

// Throws common::IoError "File access denied" when the file exists and is read-only: not
// writable by this process, or without any write permission bit (a read-only file binds an
// administrator too, as the read-only attribute does elsewhere). A missing file passes; what
// is not a regular file (a device, a FIFO) is refused with common::NotRegularFileError.
void checkReplaceable(const QString& path);

} // namespace paradox
