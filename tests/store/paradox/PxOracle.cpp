/*
 * Reads Paradox tables and primary indexes with pxlib and copies them into plain structs that
 * outlive the pxlib document. Both readers open the file through one helper, whose owning pointer
 * closes it on return and on a throw. The table reader takes the header first, because the code
 * page and field sizes found there decide how records are decoded. Values and keys that pxlib
 * allocates are freed here one by one.
 */
#include "PxOracle.h"

#include "common/Ansi.h"

#include <QFile>

extern "C" {
#include <paradox.h>
}

#include <memory>
#include <stdexcept>

namespace oracle {

namespace {

// Closing comes first because PX_delete releases the document that PX_close still works on.
struct DocCloser {
    void operator()(pxdoc_t* d) const
    {
        PX_close(d);
        PX_delete(d);
    }
};
using Doc = std::unique_ptr<pxdoc_t, DocCloser>;

Doc open(const QString& path)
{
    pxdoc_t* d = PX_new();
    if (!d)
        throw std::runtime_error("PX_new failed");
    // The encoded name is a temporary that lives until this call returns. On failure the document
    // is only deleted, as no Doc owns it yet.
    if (PX_open_file(d, QFile::encodeName(path).constData()) < 0) {
        PX_delete(d);
        throw std::runtime_error("pxlib cannot open " + path.toStdString());
    }
    return Doc(d);
}

// An empty range, n = 0, counts as all zero.
bool allZero(const char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

} // namespace

PxTable readDb(const QString& path)
{
    Doc doc = open(path);
    pxhead_t* h = doc->px_head;
    PxTable t;
    t.recordSize = h->px_recordsize;
    t.fileType = h->px_filetype;
    t.fileVersion = h->px_fileversion;
    t.codePage = h->px_doscodepage;
    t.keyFieldCount = h->px_primarykeyfields;
    t.blockSizeKB = h->px_maxtablesize;
    t.tableName = QString::fromLatin1(h->px_tablename);
    const int nf = PX_get_num_fields(doc.get());
    pxfield_t* fields = PX_get_fields(doc.get());
    std::vector<int> offsets;
    int off = 0;
    for (int i = 0; i < nf; ++i) {
        t.fields.push_back({common::fromCodePage(fields[i].px_fname, t.codePage),
                            paradox::FieldType(std::uint8_t(fields[i].px_ftype)), fields[i].px_flen});
        // Offsets are running sums of the field sizes: sizes 4, 24, 4 give 0, 4, 28. They locate
        // each field in the raw record below.
        offsets.push_back(off);
        off += fields[i].px_flen;
    }
    QByteArray raw(t.recordSize, '\0');
    const int n = PX_get_num_records(doc.get());
    for (int r = 0; r < n; ++r) {
        // Each record is fetched twice: the raw bytes decide what is blank and supply the types
        // without a case of their own, and pxlib's decoded values supply the rest.
        if (!PX_get_record(doc.get(), r, raw.data()))
            throw std::runtime_error("PX_get_record failed");
        pxval_t** vals = PX_retrieve_record(doc.get(), r);
        if (!vals)
            throw std::runtime_error("PX_retrieve_record failed");
        paradox::Record rec;
        for (int i = 0; i < nf; ++i) {
            pxval_t* v = vals[i];
            const auto& f = t.fields[size_t(i)];
            const bool blank = allZero(raw.constData() + offsets[size_t(i)], f.size);
            // A blank skips the switch but not the freeing below, since pxlib allocated a value
            // for it too.
            if (blank || v->isnull) {
                rec.emplace_back(std::monostate{});
            } else {
                switch (f.type) {
                case paradox::FieldType::Alpha:
                    // The text ends at the first NUL or at the full field length, so padding is
                    // not decoded.
                    rec.emplace_back(common::fromCodePage(
                        QByteArrayView(v->value.str.val, qstrnlen(v->value.str.val, v->value.str.len)),
                        t.codePage));
                    break;
                case paradox::FieldType::Long:
                case paradox::FieldType::Short:
                case paradox::FieldType::AutoInc:
                case paradox::FieldType::Date:
                case paradox::FieldType::Time:
                case paradox::FieldType::Logical: rec.emplace_back(qint32(v->value.lval)); break;
                case paradox::FieldType::Money:
                case paradox::FieldType::Number: rec.emplace_back(v->value.dval); break;
                default: rec.emplace_back(QByteArray(raw.constData() + offsets[size_t(i)], f.size));
                }
            }
            // The value's own buffer is the caller's to free, as the value is.
            if (v->type == pxfAlpha && v->value.str.val)
                doc->free(doc.get(), v->value.str.val);
            // Must follow the line above, which still reads the buffer pointer out of v.
            FREE_PXVAL(doc.get(), v);
        }
        doc->free(doc.get(), vals);
        t.records.push_back(std::move(rec));
    }
    return t;
}

std::vector<PxIndexEntry> readPx(const QString& path)
{
    Doc doc = open(path);
    // Fills px_data and px_datalen, which the loop below walks, so it has to run first.
    if (PX_read_primary_index(doc.get()) < 0)
        throw std::runtime_error("PX_read_primary_index failed");
    // The key length is the sum of all field sizes the index file declares, 4 for a single Long.
    int keyBytes = 0;
    for (int i = 0; i < PX_get_num_fields(doc.get()); ++i)
        keyBytes += PX_get_field(doc.get(), i)->px_flen;
    std::vector<PxIndexEntry> out;
    auto* entries = static_cast<pxpindex_t*>(doc->px_data);
    for (int i = 0; i < doc->px_datalen; ++i) {
        // QByteArray copies the key bytes here, so the entry's own buffer can be freed right
        // after.
        out.push_back({QByteArray(entries[i].data, keyBytes), entries[i].blocknumber, entries[i].numrecords,
                       entries[i].level});
        // Each entry's key is the caller's to free (PX_delete frees only the array).
        doc->free(doc.get(), entries[i].data);
        entries[i].data = nullptr;
    }
    return out;
}

} // namespace oracle
