#pragma once
// An independent reader of the PDFs: Debian's poppler-utils render and extract text, zbar-tools
// decode the barcodes, as a person with a scanner would.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace documentstest {

struct Gray {
    int width = 0, height = 0;
    QByteArray pixels; // one byte a pixel, 0 black
    int at(int x, int y) const { return uchar(pixels[qsizetype(y) * width + x]); }
};

// Runs a program; its standard output (or nothing when it fails: a test failure is added).
QByteArray run(const QString& program, const QStringList& args);

// Every page at 300 dpi, in grey.
std::vector<Gray> renderPages(const QString& pdf);
// The EAN-13 codes the scanner finds on every page, sorted.
QStringList decodedEans(const QString& pdf);
// The text as laid out, no-break spaces made plain spaces.
QString pdfText(const QString& pdf);

// Each word poppler finds, with its box in millimetres from the page's top left.
struct Word {
    int page = 0;
    QString text;
    double left = 0, top = 0, right = 0, bottom = 0;
};
std::vector<Word> pdfWords(const QString& pdf);
// What pdfinfo says of the file, by field ("Pages", "Title", "Page size").
QString pdfInfo(const QString& pdf, const QString& field);

} // namespace documentstest
