// Any byte string is either read as a table or refused with an error; nothing else may happen.
// A table that reads and can be written again must read back the same.
#include "store/paradox/Paradox.h"

#include "common/Errors.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    paradox::TableData t;
    try {
        paradox::parseHeader(bytes);
        t = paradox::parse(bytes);
    } catch (const paradox::FormatError&) {
        return 0;
    }
    QByteArray again;
    try {
        again = paradox::serialize(t.header.fields, t.header.keyFieldCount, t.records, t.header.tableName,
                                   paradox::languageOf(t.header));
    } catch (const common::Error&) {
        return 0; // values or layouts we do not write (key order, blobs, text the code page lacks ...)
    }
    const paradox::TableData back = paradox::parse(again);
    if (back.records != t.records || back.header.fields != t.header.fields
        || paradox::languageOf(back.header) != paradox::languageOf(t.header))
        std::abort();
    // A text that reads as nothing would be written back as blank: a non-empty field never
    // reads as empty text.
    for (const paradox::Record& r : t.records)
        for (const paradox::Value& v : r)
            if (const QString* s = std::get_if<QString>(&v); s && s->isEmpty())
                std::abort();
    if (t.header.keyFieldCount > 0)
        paradox::serializePrimaryIndex(again);
    return 0;
}
