// plutool: the PLU table, the article file and the connection file from the command line,
// in the current directory, through the same modules as the window.
#include "PluCsv.h"

#include "common/BuildInfo.h"
#include "common/Errors.h"
#include "common/UserLocale.h"
#include "settings/KonfigFile.h"
#include "store/aU.h"
#include "upload/ArticleFile.h"
#include "upload/UploadRun.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>

#include <unistd.h>

namespace {

const char* const kUsage =
    "Használat: plutool PARANCS [KAPCSOLÓK]\n"
    "A PLU tábla (PLU.db), az ARTICLE.TXT és a KONFIG.TXT kezelése az aktuális könyvtárban.\n"
    "\n"
    "Parancsok:\n"
    "  list [--by-name]        a tábla kiírása a táblázat sorrendjében (név szerint: --by-name)\n"
    "  import FÁJL [--replace] CSV fájl betöltése: új PLU-k felvétele, meglévők módosítása;\n"
    "                          --replace esetén a tábla pontosan a fájl tartalma lesz\n"
    "  export FÁJL             a tábla mentése CSV fájlba (UTF-8, ';', a táblázat oszlopcímeivel)\n"
    "  article [--by-name]     az ARTICLE.TXT megírása, ahogy a feltöltés írja\n"
    "  config [PORT SEBESSÉG]  a port és a sebesség kiírása, vagy beállítása a KONFIG.TXT-ben\n"
    "  upload [--by-name]      feltöltés a pénztárgépre a KONFIG.TXT szerinti porton\n"
    "  --help                  ez a leírás\n"
    "  --version               a program változata\n"
    "\n"
    "Kilépési kód: 0 siker, 1 hiba, 2 hibás parancssor (upload: 0 csak sikeres feltöltés után).\n";

void out(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
}

void err(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stderr);
    if (!text.endsWith(u'\n'))
        std::fputc('\n', stderr);
}

int usageError(const QString& text)
{
    err(text);
    err(QStringLiteral("Segítség: plutool --help"));
    return 2;
}

// The table as the window's start-up and activation prepare it: FormCreate, then Open.
bool openTable(store::TaF& taf)
{
    try {
        taf.FormCreate();
    } catch (const std::exception& e) {
        err(QStringLiteral("A PLU tábla előkészítése nem sikerült: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    try {
        taf.PluT.open();
    } catch (const std::exception& e) {
        err(QStringLiteral("A PLU tábla nem nyitható meg: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

int fieldIndex(store::Table& t, const char* name)
{
    return t.fieldByName(QString::fromLatin1(name)).index();
}

const char* const kFieldNames[plutool::ColumnCount] = {"PluSz", "nev", "afa", "gyujto", "EAN", "ar", "pd"};

int cmdList(store::Table& t, bool byName)
{
    if (byName)
        t.setIndexName(QStringLiteral("nevidx"));
    QStringList header;
    for (plutool::Column c : plutool::gridOrder())
        header << plutool::columnTitles()[c];
    QString text = header.join(u'\t') + u'\n';
    int idx[plutool::ColumnCount];
    for (int c = 0; c < plutool::ColumnCount; ++c)
        idx[c] = fieldIndex(t, kFieldNames[c]);
    for (int row = 0; row < t.recordCount(); ++row) {
        QStringList cells;
        for (plutool::Column c : plutool::gridOrder())
            cells << t.displayText(row, idx[c]);
        text += cells.join(u'\t') + u'\n';
    }
    out(text);
    return 0;
}

QString readFileOrExplain(const QString& path, QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("A(z) %1 fájl nem olvasható: %2").arg(path, f.errorString());
    bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return QStringLiteral("A(z) %1 fájl nem olvasható: %2").arg(path, f.errorString());
    return {};
}

int cmdImport(store::Table& t, const QString& path, bool replace)
{
    QByteArray bytes;
    if (const QString problem = readFileOrExplain(path, bytes); !problem.isEmpty()) {
        err(problem);
        return 1;
    }
    const plutool::ImportData data = plutool::readPluCsv(bytes);
    if (!data.errors.empty()) {
        err(QStringLiteral("A(z) %1 fájl hibás, a PLU tábla nem változott. Hibás sorok: %2")
                .arg(path).arg(data.errors.size()));
        err(plutool::errorReport(data.errors));
        return 1;
    }
    if (replace && data.rows.empty()) {
        // Emptying a whole product list by a mistaken file is never what a user wants.
        err(QStringLiteral("A(z) %1 fájlban nincs egyetlen PLU sem; a --replace nem üríti ki a táblát.").arg(path));
        return 1;
    }
    QSet<qint32> existing;
    const int keyIdx = fieldIndex(t, "PluSz");
    for (int row = 0; row < t.recordCount(); ++row)
        if (const auto* k = std::get_if<qint32>(&t.value(row, keyIdx)))
            existing.insert(*k);
    std::vector<paradox::Record> records;
    records.reserve(data.rows.size());
    int added = 0;
    QSet<qint32> kept;
    for (const plutool::PluRow& r : data.rows) {
        records.push_back(plutool::toRecord(r));
        if (existing.contains(r.pluSz))
            kept.insert(r.pluSz);
        else
            ++added;
    }
    t.upsertMany(records, replace);
    QString summary = QStringLiteral("%1 PLU betöltve: %2 új, %3 módosítva")
                          .arg(data.rows.size()).arg(added).arg(kept.size());
    if (replace)
        summary += QStringLiteral(", %1 törölve").arg(existing.size() - kept.size());
    out(summary + QStringLiteral(".\n"));
    return 0;
}

bool isTableFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QStringLiteral("db") || suffix == QStringLiteral("px") ||
           (suffix.size() == 3 && (suffix.startsWith(u'x') || suffix.startsWith(u'y')) && suffix[1] == u'g');
}

int cmdExport(store::Table& t, const QString& path)
{
    if (isTableFile(path)) {
        err(QStringLiteral("A(z) %1 táblafájlnak látszik; az export nem írhatja felül.").arg(path));
        return 1;
    }
    int idx[plutool::ColumnCount];
    for (int c = 0; c < plutool::ColumnCount; ++c)
        idx[c] = fieldIndex(t, kFieldNames[c]);
    std::vector<std::array<QString, plutool::ColumnCount>> records;
    records.reserve(size_t(t.recordCount()));
    for (int row = 0; row < t.recordCount(); ++row) {
        std::array<QString, plutool::ColumnCount> cells;
        for (int c = 0; c < plutool::ColumnCount; ++c) {
            const paradox::Value& v = t.value(row, idx[c]);
            const auto* money = std::get_if<double>(&v);
            if (money && std::isfinite(*money) && std::floor(*money) == *money && std::fabs(*money) < 1e15)
                cells[c] = QString::number(qint64(*money));   // whole forints, no grouping
            else
                cells[c] = t.field(idx[c]).textOf(v);
        }
        records.push_back(std::move(cells));
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(plutool::exportCsv(records)) < 0 || !f.commit()) {
        err(QStringLiteral("A(z) %1 fájl nem írható: %2").arg(path, f.errorString()));
        return 1;
    }
    out(QStringLiteral("%1 PLU kiírva: %2\n").arg(records.size()).arg(path));
    return 0;
}

int cmdArticle(store::Table& t, bool byName)
{
    if (byName)
        t.setIndexName(QStringLiteral("nevidx"));
    upload::writeArticleFile(t);
    out(QStringLiteral("%1: %2 PLU kiírva.\n").arg(QString::fromLatin1(upload::kArticleFileName)).arg(t.recordCount()));
    return 0;
}

// The upload run without the window: the article file, the library call, the report's verdict.
int cmdUpload(store::Table& t, bool byName)
{
    upload::RexonLoader loader;
    loader.load();
    if (byName)
        t.setIndexName(QStringLiteral("nevidx"));
    settings::ensureKonfig();
    upload::writeArticleFile(t);
    std::function<void(int, int)> progress;
    if (::isatty(STDERR_FILENO)) {
        progress = [](int done, int total) {
            std::fprintf(stderr, "\rFeltöltés: %d / %d", done, total);
            std::fflush(stderr);
        };
    }
    const upload::Outcome outcome = upload::runUpload(loader, progress);
    if (progress)
        std::fputc('\n', stderr);
    QString text = outcome.text;
    text.replace(u'\r', u'\n');
    if (outcome.success)
        out(text + u'\n');
    else
        err(text);
    return outcome.success ? 0 : 1;
}

// The settings dialog's rules: both given, the port as its key filter lets it through (small
// c, m, o raised), at most 5 characters each.
QString checkConnection(QString& port, const QString& speed)
{
    QStringList faults;
    port = port.toUpper();
    if (port.isEmpty())
        faults << QStringLiteral("A portot meg kell adni!");
    else if (port.size() > 5)
        faults << QStringLiteral("A port legfeljebb 5 karakter lehet.");
    for (QChar c : port) {
        if (!c.isDigit() && c != u'C' && c != u'M' && c != u'O') {
            faults << QStringLiteral("A portban csak számjegy és a C, M, O betű állhat.");
            break;
        }
    }
    if (speed.isEmpty())
        faults << QStringLiteral("A sebességet meg kell adni!");
    else if (speed.size() > 5)
        faults << QStringLiteral("A sebesség legfeljebb 5 karakter lehet.");
    for (QChar c : speed) {
        if (c.unicode() < 32 || c.unicode() == 127) {
            faults << QStringLiteral("A sebességben nem állhat vezérlőkarakter.");
            break;
        }
    }
    return faults.join(u'\n');
}

int cmdConfig(const QStringList& args)
{
    if (args.size() == 2) {
        QString port = args[0];
        const QString speed = args[1];
        if (const QString faults = checkConnection(port, speed); !faults.isEmpty()) {
            err(faults);
            return 1;
        }
        settings::ensureKonfig();
        settings::writeKonfigLine(port, speed);
    }
    QString line;
    try {
        line = settings::readKonfigLine();
    } catch (const common::IoError& e) {
        err(QStringLiteral("A %1 nem olvasható: %2").arg(QString::fromLatin1(settings::kKonfigFileName), e.text()));
        return 1;
    }
    const settings::PortSpeed ps = settings::portSpeedOf(line);
    out(QStringLiteral("Port: %1\nSebesség: %2\n").arg(ps.port, ps.speed));
    return 0;
}

int run(const QStringList& argv)
{
    if (argv.isEmpty())
        return usageError(QStringLiteral("Hiányzik a parancs."));
    const QString cmd = argv.front();
    QStringList args = argv.mid(1);
    if (cmd == QStringLiteral("--help") || cmd == QStringLiteral("-h") || cmd == QStringLiteral("help")) {
        out(QString::fromUtf8(kUsage));
        return 0;
    }
    if (cmd == QStringLiteral("--version") || cmd == QStringLiteral("-v")) {
        out(QStringLiteral("plutool %1\n").arg(QLatin1String(common::kVersion)));
        return 0;
    }
    auto takeFlag = [&args](const char* flag) { return args.removeAll(QString::fromLatin1(flag)) > 0; };

    if (cmd == QStringLiteral("config")) {
        if (args.size() != 0 && args.size() != 2)
            return usageError(QStringLiteral("A config parancs vagy semmit, vagy a portot és a sebességet várja."));
        return cmdConfig(args);
    }

    bool byName = false, replace = false;
    QString file;
    if (cmd == QStringLiteral("list") || cmd == QStringLiteral("article") || cmd == QStringLiteral("upload")) {
        byName = takeFlag("--by-name");
    } else if (cmd == QStringLiteral("import")) {
        replace = takeFlag("--replace");
        if (args.size() != 1)
            return usageError(QStringLiteral("Az import parancs egy fájlnevet vár."));
        file = args.takeFirst();
    } else if (cmd == QStringLiteral("export")) {
        if (args.size() != 1)
            return usageError(QStringLiteral("Az export parancs egy fájlnevet vár."));
        file = args.takeFirst();
    } else {
        return usageError(QStringLiteral("Ismeretlen parancs: %1").arg(cmd));
    }
    if (!args.isEmpty())
        return usageError(QStringLiteral("Ismeretlen kapcsoló: %1").arg(args.front()));

    store::TaF taf;
    store::aF = &taf;
    if (!openTable(taf))
        return 1;
    store::Table& t = taf.PluT;
    if (cmd == QStringLiteral("list"))
        return cmdList(t, byName);
    if (cmd == QStringLiteral("article"))
        return cmdArticle(t, byName);
    if (cmd == QStringLiteral("upload"))
        return cmdUpload(t, byName);
    if (cmd == QStringLiteral("import"))
        return cmdImport(t, file, replace);
    return cmdExport(t, file);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    common::applyUserLocale();  // the same texts as the window
    int status = 1;
    try {
        status = run(app.arguments().mid(1));
    } catch (const common::IoError& e) {
        err(QStringLiteral("Fájlhiba: %1").arg(e.text()));
    } catch (const std::exception& e) {
        err(QStringLiteral("Hiba: %1").arg(QString::fromUtf8(e.what())));
    }
    store::aF = nullptr;
    return status;
}
