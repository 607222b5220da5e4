#include "upload/ArticleFile.h"

#include "common/Ansi.h"
#include "common/Errors.h"
#include "common/TextFile.h"
#include "store/Table.h"

#include <algorithm>
#include <array>
#include <utility>

namespace upload {

namespace {

// One record's texts in column order, as the table's fields give them.
struct LineTexts {
    QStringView pluSz, nev, afa, gyujto, ean, ar, pd;
};

// Room for the line and its line end: every character Windows-1250 holds is one byte.
qsizetype maxLineSize(const LineTexts& t)
{
    return 64 + t.pluSz.size() + t.nev.size() + t.afa.size() + t.gyujto.size() + t.ean.size() + t.ar.size()
        + t.pd.size();
}

// Throws the EncodingError naming a character that Windows-1250 cannot hold.
char* put(char* p, QStringView text)
{
    return p + common::encodeAnsiInto(text, p);
}

char* fill(char* p, qsizetype length, qsizetype width, char c)
{
    return length < width ? std::fill_n(p, width - length, c) : p;
}

// Writes the line without its line end at p (maxLineSize bytes of room) and returns its end.
char* formatLine(char* p, const LineTexts& f)
{
    *p++ = '$';
    p = fill(p, f.pluSz.size(), 5, '0');   // a minus sign stays inside the fill, as before
    p = put(p, f.pluSz);
    *p++ = '\t';
    char* const name = p;
    p = put(p, f.nev);
    p = fill(p, p - name, 18, ' ');
    *p++ = '\t';
    p = put(p, f.afa);
    *p++ = '\t';
    p = put(p, f.gyujto);
    *p++ = '\t';
    if (f.ean.isEmpty())
        p = std::fill_n(p, 13, '0');
    else
        p = put(p, f.ean);
    *p++ = '\t';
    p = put(p, f.ar);
    *p++ = '\t';
    *p++ = '0';
    *p++ = '\t';
    return put(p, f.pd);
}

// A control character in a name or barcode would break the line's columns (TAB, line ends) or
// end the text early (NUL, character 26): the upload stops before the library is called.
void checkNoControlCharacters(const LineTexts& t)
{
    for (const auto& [text, what] : {std::pair{t.nev, "neve"}, std::pair{t.ean, "vonalkódja"}}) {
        if (const QString c = common::controlCharacterIn(text); !c.isEmpty())
            throw common::EncodingError(
                QStringLiteral("A(z) %1 számú PLU %2 vezérlőkaraktert tartalmaz (%3). Javítsa ki, a feltöltés nem indult el.")
                    .arg(t.pluSz, QString::fromUtf8(what), c));
    }
}

QString integerText(const std::optional<qint32>& value)
{
    return value ? QString::number(*value) : QString();
}

} // namespace

QByteArray articleHeader()
{
    return QByteArrayLiteral("#1\r\n#\r\n#\r\n");
}

QByteArray articleLine(const ArticleFields& fields)
{
    const QString plu = integerText(fields.pluSz);
    const QString afa = integerText(fields.afa);
    const QString gyujto = integerText(fields.gyujto);
    const QString pd = integerText(fields.pd);
    const LineTexts texts{plu, fields.nev, afa, gyujto, fields.ean, fields.ar, pd};
    checkNoControlCharacters(texts);
    QByteArray line(maxLineSize(texts), Qt::Uninitialized);
    const char* end = formatLine(line.data(), texts);
    line.truncate(end - line.constData());
    return line;
}

void writeArticleFile(store::Table& table)
{
    common::TextFile file = common::TextFile::openWrite(QString::fromLatin1(kArticleFileName));
    // On an exception the file's destructor closes it, keeping the lines written so far.
    file.writeBytes(articleHeader());
    const store::Field* fields[7];
    int n = 0;
    for (const char* name : {"PluSz", "nev", "afa", "gyujto", "EAN", "ar", "pd"})
        fields[n++] = &table.fieldByName(QString::fromLatin1(name));
    // Lines are formed straight into a block, which goes to the file whenever the next line
    // might not fit. The record's texts are gathered in one reused string.
    QByteArray block(64 * 1024, Qt::Uninitialized);
    qsizetype used = 0;
    const auto flush = [&] {
        file.writeBytes(QByteArrayView(block.constData(), used));
        used = 0;
    };
    QString texts;
    texts.reserve(256);
    try {
        table.first();
        while (!table.eof()) {
            texts.resize(0);   // keeps the capacity
            qsizetype at[8];
            for (int i = 0; i < 7; ++i) {
                at[i] = texts.size();
                fields[i]->appendText(texts);
            }
            at[7] = texts.size();
            const QStringView all(texts);
            const auto text = [&](int i) { return all.sliced(at[i], at[i + 1] - at[i]); };
            const LineTexts line{text(0), text(1), text(2), text(3), text(4), text(5), text(6)};
            checkNoControlCharacters(line);
            const qsizetype need = maxLineSize(line);
            if (block.size() - used < need) {
                flush();
                if (block.size() < need)
                    block.resize(need);
            }
            char* end = formatLine(block.data() + used, line);
            *end++ = '\r';
            *end++ = '\n';
            used = end - block.constData();
            table.next();
        }
    } catch (...) {
        // The lines formed before the failure still reach the file; the caller gets the first error.
        try {
            flush();
        } catch (...) {
        }
        throw;
    }
    flush();
    file.close();
}

} // namespace upload
