/*
 * Builds ZIP archives in memory, including ones whose headers lie. makeZip goes through the
 * members once and grows two buffers, one with local headers and data and one with the matching
 * directory entries, then joins them and adds the end record. Method, flags and claimed size are
 * written as given; only method 8 compresses, so any other number just labels plain data.
 */
#include "ZipWriter.h"

#include <zlib.h>

namespace ziptest {

namespace {

void put16(QByteArray& b, quint16 v)
{
    b += char(v & 0xFF);
    b += char(v >> 8);
}

// Low half first: 0x04034b50 comes out as 50 4B 03 04, which begins with "PK".
void put32(QByteArray& b, quint32 v)
{
    put16(b, quint16(v & 0xFFFF));
    put16(b, quint16(v >> 16));
}

} // namespace

QByteArray rawDeflate(const QByteArray& data)
{
    z_stream z{};
    // Negative window bits give a bare deflate stream without the zlib header, as ZIP requires.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // With room for the worst case, a single call with Z_FINISH completes the stream.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

QByteArray makeZip(const std::vector<ZipMember>& members)
{
    QByteArray file, directory;
    for (const ZipMember& m : members) {
        const QByteArray name = m.name.toUtf8();
        const QByteArray body = m.method == 8 ? rawDeflate(m.data) : m.data;
        quint32 crc =
            quint32(crc32(0, reinterpret_cast<const Bytef*>(m.data.constData()), uInt(m.data.size())));
        if (m.wrongCrc)
            crc ^= 1;
        // The claim goes into both headers, while the compressed size stays true.
        const quint32 size = quint32(m.claimedSize >= 0 ? m.claimedSize : m.data.size());
        // Must be taken before the member is appended.
        const quint32 offset = quint32(file.size());
        auto common = [&](QByteArray& b) {
            put16(b, 20);
            put16(b, m.flags);
            put16(b, m.method);
            put32(b, 0); // time and date
            put32(b, crc);
            put32(b, quint32(body.size()));
            put32(b, size);
            put16(b, quint16(name.size()));
            put16(b, 0);
        };
        put32(file, 0x04034b50);
        common(file);
        file += name + body;
        put32(directory, 0x02014b50);
        put16(directory, 20);
        common(directory);
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, offset);
        directory += name;
    }
    const quint32 dirStart = quint32(file.size());
    file += directory;
    put32(file, 0x06054b50);
    put16(file, 0);
    put16(file, 0);
    put16(file, quint16(members.size()));
    put16(file, quint16(members.size()));
    put32(file, quint32(directory.size()));
    put32(file, dirStart);
    put16(file, 0);
    return file;
}

} // namespace ziptest
