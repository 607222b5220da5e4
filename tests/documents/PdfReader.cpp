/*
 * Runs poppler's and zbar's command-line programs on a PDF and turns their output into values the
 * tests can compare. Poppler's programs go through run, which records a test failure and returns
 * nothing when a program fails, so the callers carry on with empty results. Page images are
 * written to a temporary directory that lasts only as long as the function reading them. The
 * barcode scanner is started directly, because one of its non-zero exit codes is a valid answer.
 */
#include "PdfReader.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace documentstest {

QByteArray run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // waitForFinished gives false both for a program that never started and for one still running
    // after two minutes; the kill below ends the latter.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(u' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        p.kill();
        return {};
    }
    return p.readAllStandardOutput();
}

namespace {

QStringList renderedFiles(const QString& pdf, const QTemporaryDir& dir, bool gray)
{
    QStringList args{QStringLiteral("-r"), QStringLiteral("300")};
    if (gray)
        args << QStringLiteral("-gray");
    run(QStringLiteral("pdftoppm"), args << pdf << dir.filePath(QStringLiteral("p")));
    QStringList files;
    // pdftoppm pads the page numbers in its file names to equal length, so sorting by name gives
    // page order beyond nine pages too.
    for (const QString& f : QDir(dir.path()).entryList(QDir::Files, QDir::Name))
        files << dir.filePath(f);
    return files;
}

Gray readPgm(const QString& file)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // "P5\n<w> <h>\n255\n" then the pixels.
    const QList<QByteArray> head = bytes.left(64).simplified().split(' ');
    Gray g;
    if (head.size() < 4 || head[0] != "P5")
        return g;
    g.width = head[1].toInt();
    g.height = head[2].toInt();
    // Taking the pixels from the end avoids working out where the header stops.
    g.pixels = bytes.right(qsizetype(g.width) * g.height);
    return g;
}

} // namespace

std::vector<Gray> renderPages(const QString& pdf)
{
    QTemporaryDir dir;
    std::vector<Gray> pages;
    for (const QString& f : renderedFiles(pdf, dir, true))
        pages.push_back(readPgm(f));
    return pages;
}

QStringList decodedEans(const QString& pdf)
{
    QTemporaryDir dir;
    const QStringList files = renderedFiles(pdf, dir, true);
    QProcess p;
    p.start(QStringLiteral("zbarimg"), QStringList{QStringLiteral("-q")} << files);
    p.waitForFinished(120000);
    // Exit 4: nothing found on some page, which is an answer too.
    QStringList codes;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        codes << line.trimmed();
    // Sorting makes the result independent of the order of finding; a code found twice stays in
    // the list twice.
    codes.sort();
    return codes;
}

QString pdfText(const QString& pdf)
{
    QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"),
                                         {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), pdf, QStringLiteral("-")}));
    return text.replace(QChar(0x00A0), u' ').replace(QChar(0x202F), u' ');
}

std::vector<Word> pdfWords(const QString& pdf)
{
    const QString html = QString::fromUtf8(run(QStringLiteral("pdftotext"),
                                               {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                                QStringLiteral("UTF-8"), pdf, QStringLiteral("-")}));
    // One pattern matches either a page's opening tag or a whole word, so a single pass meets both
    // in document order. Groups 1 to 4 are the edges in points and group 5 is the text.
    static const QRegularExpression word(
        QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    constexpr double kMmPerPt = 25.4 / 72;
    std::vector<Word> words;
    // The first page tag raises this to 0, the number of the first page.
    int page = -1;
    for (const QRegularExpressionMatch& m : word.globalMatch(html)) {
        if (m.captured(0) == QLatin1String("<page ")) {
            ++page;
            continue;
        }
        words.push_back({page, m.captured(5).replace(QStringLiteral("&amp;"), QStringLiteral("&")),
                         m.captured(1).toDouble() * kMmPerPt, m.captured(2).toDouble() * kMmPerPt,
                         m.captured(3).toDouble() * kMmPerPt, m.captured(4).toDouble() * kMmPerPt});
    }
    return words;
}

QString pdfInfo(const QString& pdf, const QString& field)
{
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}));
    for (const QString& line : info.split(u'\n'))
        if (line.startsWith(field + u':'))
            return line.mid(field.size() + 1).trimmed();
    return {};
}

} // namespace documentstest
