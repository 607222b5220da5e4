/*
 * Reads members out of a ZIP archive held wholly in memory, refusing whatever is malformed or over
 * the given limits. Opening finds the end record, walks the central directory and keeps one entry
 * per member; nothing is unpacked yet. A caller then looks a member up by name and passes it to
 * the read step, which locates the data through the local header, unpacks it and checks its CRC.
 * Read relies on the offsets that opening checked, so a member must come from the same archive.
 * Failures come back as an empty result with a Hungarian reason in the error text.
 */
#include "Zip.h"

#include <zlib.h>

#include <algorithm>

namespace plucsv::zip {

namespace {

constexpr quint32 kEndOfDirectory = 0x06054b50;
constexpr quint32 kDirectoryEntry = 0x02014b50;
constexpr quint32 kLocalHeader = 0x04034b50;
constexpr qint64 kEndSize = 22;
constexpr qint64 kEntrySize = 46;
constexpr qint64 kLocalSize = 30;

// Little-endian: bytes 34 12 give 0x1234. The quint8 casts keep a byte above 0x7F from being
// sign-extended. Bounds are the caller's duty.
quint16 u16(const QByteArray& b, qint64 at)
{
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

quint32 u32(const QByteArray& b, qint64 at)
{
    return quint32(u16(b, at)) | quint32(u16(b, at + 2)) << 16;
}

// The shared wording for structural faults; the password message in read goes without it, since
// such a file is not damaged.
QString damaged(const QString& what)
{
    return QStringLiteral("a fájl sérült vagy nem táblázat (%1)").arg(what);
}

} // namespace

std::optional<Archive> Archive::open(const QByteArray& bytes, QString& error, Limits limits)
{
    const qint64 n = bytes.size();
    if (n < kEndSize) {
        error = damaged(QStringLiteral("túl rövid ZIP fájl"));
        return std::nullopt;
    }
    // The end record is within the last 22 + 65535 bytes (its comment is at most that long).
    qint64 end = -1;
    // Searched backwards from the last place the record fits. The signature alone could also occur
    // inside data or a comment, so the comment length must also lead exactly to the end of the
    // file: with no comment, at + 22 == n.
    for (qint64 at = n - kEndSize; at >= std::max<qint64>(0, n - kEndSize - 0xFFFF); --at) {
        if (u32(bytes, at) == kEndOfDirectory && at + kEndSize + u16(bytes, at + 20) == n) {
            end = at;
            break;
        }
    }
    if (end < 0) {
        error = damaged(QStringLiteral("nincs ZIP tartalomjegyzék"));
        return std::nullopt;
    }
    const quint16 count = u16(bytes, end + 10);
    const qint64 dirSize = u32(bytes, end + 12);
    const qint64 dirStart = u32(bytes, end + 16);
    // Both disk numbers must be zero and the entries on this disk must equal the total.
    if (u16(bytes, end + 4) != 0 || u16(bytes, end + 6) != 0 || u16(bytes, end + 8) != count) {
        error = damaged(QStringLiteral("több kötetes ZIP"));
        return std::nullopt;
    }
    // ZIP64 archives put these all-ones values here and keep the real ones in a separate record,
    // which is not read.
    if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirStart == 0xFFFFFFFF) {
        error = damaged(QStringLiteral("ZIP64 formátum, ekkora táblázat nem lehet PLU lista"));
        return std::nullopt;
    }
    if (count > limits.maxMembers) {
        error = damaged(
            QStringLiteral("%1 tag a ZIP-ben, legfeljebb %2 lehet").arg(count).arg(limits.maxMembers));
        return std::nullopt;
    }
    // Summed in 64 bits, so two large 32-bit fields cannot wrap round and pass.
    if (dirStart + dirSize > end) {
        error = damaged(QStringLiteral("a ZIP tartalomjegyzéke a fájl végén túl van"));
        return std::nullopt;
    }

    Archive a;
    a.limits_ = limits;
    a.members_.reserve(count);
    qint64 at = dirStart;
    for (int i = 0; i < count; ++i) {
        // The length test comes first, so the fixed 46 bytes are within the directory before any
        // field is read.
        if (at + kEntrySize > dirStart + dirSize || u32(bytes, at) != kDirectoryEntry) {
            error = damaged(QStringLiteral("hibás ZIP tartalomjegyzék"));
            return std::nullopt;
        }
        Member m;
        m.flags = u16(bytes, at + 8);
        m.method = u16(bytes, at + 10);
        m.crc = u32(bytes, at + 16);
        m.compressedSize = u32(bytes, at + 20);
        m.size = u32(bytes, at + 24);
        const qint64 nameLen = u16(bytes, at + 28);
        const qint64 extraLen = u16(bytes, at + 30);
        const qint64 commentLen = u16(bytes, at + 32);
        m.localHeader = u32(bytes, at + 42);
        // The three variable parts follow the fixed one: a 19-byte name with no extra field or
        // comment puts the next entry 65 bytes on.
        const qint64 next = at + kEntrySize + nameLen + extraLen + commentLen;
        if (next > dirStart + dirSize) {
            error = damaged(QStringLiteral("hibás ZIP tartalomjegyzék"));
            return std::nullopt;
        }
        m.name = QString::fromUtf8(bytes.constData() + at + kEntrySize, nameLen);
        if (m.compressedSize == 0xFFFFFFFF || m.size == 0xFFFFFFFF || m.localHeader == 0xFFFFFFFF) {
            error = damaged(QStringLiteral("ZIP64 formátum, ekkora táblázat nem lehet PLU lista"));
            return std::nullopt;
        }
        // Counts only the fixed part of the local header; its name and extra lengths are not known
        // until read looks there.
        if (m.localHeader + kLocalSize + m.compressedSize > dirStart) {
            error = damaged(QStringLiteral("a(z) %1 tag a tartalomjegyzéken túl végződik").arg(m.name));
            return std::nullopt;
        }
        a.members_.push_back(std::move(m));
        at = next;
    }
    a.bytes_ = bytes;
    return a;
}

// The match is exact, case included, and the first of duplicate names wins. The pointer leads into
// members_, so it must not outlive the archive.
const Member* Archive::find(const QString& name) const
{
    for (const Member& m : members_)
        if (m.name == name)
            return &m;
    return nullptr;
}

std::optional<QByteArray> Archive::read(const Member& m, QString& error) const
{
    if (m.flags & 0x0001) {
        error = QStringLiteral("a fájl jelszóval védett; mentse el jelszó nélkül, majd próbálja újra");
        return std::nullopt;
    }
    // Checked before the output buffer is allocated, as the size is only what the directory
    // claims.
    if (m.size > limits_.maxMemberBytes) {
        error = damaged(QStringLiteral("a(z) %1 tag kibontva %2 bájt, legfeljebb %3 lehet")
                            .arg(m.name)
                            .arg(m.size)
                            .arg(limits_.maxMemberBytes));
        return std::nullopt;
    }
    const qint64 at = m.localHeader;
    if (u32(bytes_, at) != kLocalHeader) {
        error = damaged(QStringLiteral("a(z) %1 tag fejléce hiányzik").arg(m.name));
        return std::nullopt;
    }
    // The local header has its own name and extra lengths, which may differ from the directory's,
    // so the data start is computed from these.
    const qint64 data = at + kLocalSize + u16(bytes_, at + 26) + u16(bytes_, at + 28);
    if (data + m.compressedSize > bytes_.size()) {
        error = damaged(QStringLiteral("a(z) %1 tag csonka").arg(m.name));
        return std::nullopt;
    }
    QByteArray out;
    if (m.method == 0) {
        if (m.compressedSize != m.size) {
            error = damaged(QStringLiteral("a(z) %1 tag mérete ellentmondásos").arg(m.name));
            return std::nullopt;
        }
        out = bytes_.mid(data, m.size);
    } else if (m.method == 8) {
        // Inflated into exactly the size the directory gives: more output is a fault, not a
        // reason to grow the buffer.
        out.resize(m.size);
        z_stream z{};
        // Negative window bits select raw deflate, since ZIP members carry no zlib header or
        // trailer.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            error = damaged(QStringLiteral("a kibontás nem indítható"));
            return std::nullopt;
        }
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes_.constData() + data));
        z.avail_in = uInt(m.compressedSize);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(m.size);
        int rc = inflate(&z, Z_FINISH);
        if ((rc == Z_BUF_ERROR || rc == Z_OK) && z.avail_out == 0) {
            // Output full before the stream ended: is there more to come?
            unsigned char probe;
            // One spare byte lets inflate reach the end marker. If that byte gets filled, the
            // member is longer than declared and is refused.
            z.next_out = &probe;
            z.avail_out = 1;
            rc = inflate(&z, Z_FINISH);
            if (rc != Z_STREAM_END || z.avail_out == 0)
                rc = Z_DATA_ERROR;
        }
        const uLong produced = z.total_out;
        // Released before the result is judged, so the failure return below does not leak the zlib
        // state.
        inflateEnd(&z);
        if (rc != Z_STREAM_END || qint64(produced) != m.size) {
            error = damaged(
                QStringLiteral("a(z) %1 tag nem bontható ki, vagy nagyobb, mint amit a tartalomjegyzék mond")
                    .arg(m.name));
            return std::nullopt;
        }
    } else {
        error = damaged(QStringLiteral("a(z) %1 tag ismeretlen tömörítésű (%2)").arg(m.name).arg(m.method));
        return std::nullopt;
    }
    // Taken over the unpacked bytes, for stored and deflated members alike, and compared with the
    // directory's value.
    const uLong crc =
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(out.constData()), uInt(out.size()));
    if (crc != m.crc) {
        error = damaged(QStringLiteral("a(z) %1 tag ellenőrzőösszege hibás").arg(m.name));
        return std::nullopt;
    }
    return out;
}

} // namespace plucsv::zip
