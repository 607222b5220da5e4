// Tables of other layouts written by pxlib, an independent writer.
#include "StoreFixture.h"

#include "common/Ansi.h"

#include <QFile>

extern "C" {
#include <paradox.h>
}

#include <stdexcept>

namespace storetest {

// The field sizes add up to a record of 4 + 24 + 4 + 4 + 13 + 8 = 57 bytes.
std::vector<PxField> oldLayout()
{
    return {{"PluSz", pxfLong, 4},  {"nev", pxfAlpha, 24}, {"afa", pxfLong, 4},
            {"gyujto", pxfLong, 4}, {"EAN", pxfAlpha, 13}, {"ar", pxfCurrency, 8}};
}

// Each record needs a value for every field, in field order, as the lookup is unchecked. The
// value's own type picks the pxlib call, so it must suit the field: an int for pxfLong, a double
// for pxfCurrency.
void writeWithPxlib(const QString& path, const std::vector<PxField>& fields,
                    const std::vector<std::vector<PxValue>>& records)
{
    pxdoc_t* doc = PX_new();
    if (!doc)
        throw std::runtime_error("PX_new failed");
    const int n = static_cast<int>(fields.size());
    // The array and the names come from the document's allocator because pxlib keeps them and
    // frees them itself.
    auto* pxf = static_cast<pxfield_t*>(doc->malloc(doc, sizeof(pxfield_t) * n, "fields"));
    int recordSize = 0;
    for (int i = 0; i < n; ++i) {
        char* name = static_cast<char*>(doc->malloc(doc, std::strlen(fields[i].name) + 1, "name"));
        std::strcpy(name, fields[i].name);
        pxf[i].px_fname = name;
        pxf[i].px_ftype = fields[i].type;
        pxf[i].px_flen = fields[i].size;
        pxf[i].px_fdc = 0;
        recordSize += fields[i].size;
    }
    if (PX_create_file(doc, pxf, n, QFile::encodeName(path).constData(), pxfFileTypIndexDB) < 0) {
        PX_delete(doc);
        throw std::runtime_error("PX_create_file failed");
    }
    // Target encoding before input encoding, or pxlib stores the texts blank.
    PX_set_targetencoding(doc, "CP1250");
    PX_set_inputencoding(doc, "CP1250");
    // The first field alone becomes the primary key.
    PX_set_value(doc, "numprimkeys", 1);
    std::vector<char> buf(static_cast<std::size_t>(recordSize));
    for (const auto& rec : records) {
        // Clears the previous record's bytes; a value that is no int, double or QString writes
        // nothing, and Paradox reads its zeroed field as blank.
        std::fill(buf.begin(), buf.end(), 0);
        int off = 0;
        for (int i = 0; i < n; ++i) {
            char* at = buf.data() + off;
            const PxValue& v = rec[static_cast<std::size_t>(i)];
            if (const int* iv = std::get_if<int>(&v))
                PX_put_data_long(doc, at, fields[i].size, *iv);
            else if (const double* dv = std::get_if<double>(&v))
                PX_put_data_double(doc, at, fields[i].size, *dv);
            else if (const QString* sv = std::get_if<QString>(&v)) {
                QByteArray b = common::toAnsi(*sv);
                PX_put_data_alpha(doc, at, fields[i].size, b.data());
            }
            // Advances past blank fields too, so later ones keep their place: in oldLayout() "ar"
            // starts at 49.
            off += fields[i].size;
        }
        if (PX_put_record(doc, buf.data()) < 0) {
            PX_close(doc);
            PX_delete(doc);
            throw std::runtime_error("PX_put_record failed");
        }
    }
    PX_close(doc);
    PX_delete(doc);
}

} // namespace storetest
