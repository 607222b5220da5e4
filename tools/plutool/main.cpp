// plutool: the PLU table, the article file and the connection file from the command line,
// in the current directory, through the same modules as the window.
#include "DocumentModule.h"
#include "Failures.h"
#include "TableCsv.h"

#include "bulk/ChangeArgs.h"
#include "common/BuildInfo.h"
#include "common/Errors.h"
#include "common/OsConsole.h"
#include "common/UserLocale.h"
#include "rexon/ArticleList.h"
#include "rexon/Ports.h"
#include "settings/KonfigFile.h"
#include "store/Backups.h"
#include "store/TableDamage.h"
#include "store/aU.h"
#include "upload/ArticleFile.h"
#include "upload/LastChanges.h"
#include "upload/UploadLog.h"
#include "upload/UploadPreview.h"
#include "upload/UploadRun.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <exception>
#include <functional>
#include <future>
#include <optional>

namespace {

const char* const kUsage =
    "Használat: plutool PARANCS [KAPCSOLÓK]\n"
    "A PLU tábla (PLU.db), az ARTICLE.TXT és a KONFIG.TXT kezelése az aktuális könyvtárban.\n"
    "\n"
    "Parancsok:\n"
    "  list [--by-name]        a tábla kiírása a táblázat sorrendjében (név szerint: --by-name)\n"
    "  import FÁJL [--replace] CSV, .xlsx vagy .ods fájl (első munkalap) betöltése: új PLU-k\n"
    "                          felvétele, meglévők módosítása;\n"
    "                          --replace esetén a tábla pontosan a fájl tartalma lesz\n"
    "  export FÁJL             a tábla mentése CSV fájlba (UTF-8, ';', a táblázat oszlopcímeivel)\n"
    "  article [--by-name]     az ARTICLE.TXT megírása, ahogy a feltöltés írja\n"
    "  config [PORT SEBESSÉG]  a port és a sebesség kiírása, vagy beállítása a KONFIG.TXT-ben\n"
    "  upload [--by-name] [--dry-run]\n"
    "                          feltöltés a pénztárgépre a KONFIG.TXT szerinti porton; előtte\n"
    "                          a tábla mentése a MENTESEK mappába, utána egy sor a FELTOLTES.LOG-ba;\n"
    "                          --dry-run: csak kiírja, mi változik a pénztárgépen, semmit sem ír\n"
    "  change [SZŰRŐK] VÁLTOZÁSOK [--dry-run]\n"
    "                          tömeges módosítás; szűrők: --plu A-B, --department N[,N…],\n"
    "                          --vat X[,X…], --name SZÖVEG, --price-from F, --price-to F;\n"
    "                          változások: --price +P% | -P% | +N | -N | =N,\n"
    "                          --round 1|5|10|50|100|9|90|99, --set-vat X, --set-department N,\n"
    "                          --set-decimals D; előtte mentés a MENTESEK mappába;\n"
    "                          --dry-run: csak kiírja a változásokat, semmit sem ír\n"
    "  backups                 a tábla mentései (MENTESEK mappa), a legújabb az 1-es\n"
    "  restore N               az N. mentés visszaállítása (a mostani tábla előbb mentésre kerül)\n"
    "  labels FÁJL.pdf [--template NÉV] [--start N] [--plu A-B] [--department N]\n"
    "                [--pending | --last-upload]\n"
    "                          polccímkék PDF-be: név, ár, egységár, PLU, vonalkód; alapból az\n"
    "                          összes termék, --pending: amit a következő feltöltés új vagy\n"
    "                          módosított PLU-ként küld, --last-upload: amit az utolsó sikeres\n"
    "                          feltöltés megváltoztatott; --start: az első szabad hely az íven\n"
    "  labels --templates      a címkeívek, soronként egy, elöl a neve\n"
    "  pricelist FÁJL.pdf [--by-name]\n"
    "                          árlista PDF-be (A4, gyüjtőnként, PLU vagy név szerint)\n"
    "%1"
    "  --help                  ez a leírás\n"
    "  --version               a program változata\n"
    "\n"
    "%2"
    "\n"
    "Kilépési kód: 0 siker, 1 hiba, 2 hibás parancssor (upload: 0 csak sikeres feltöltés után).\n";

// Whole: a NUL inside a text (a damaged table's name) must not cut the rest off.
void out(const QString& text)
{
    common::writeOut(text.toUtf8().toStdString());
}

void err(const QString& text)
{
    common::writeErr(text.endsWith(u'\n') ? text.toUtf8().toStdString()
                                          : (text + u'\n').toUtf8().toStdString());
}

int usageError(const QString& text)
{
    err(text);
    err(QStringLiteral("Segítség: plutool --help"));
    return 2;
}

// The table as the window's start-up and activation prepare it: FormCreate, then Open. An
// import into a folder without a table creates it with its own write, not empty first.
bool openTable(store::TaF& taf, bool forImport)
{
    using Missing = store::TaF::Missing;
    try {
        taf.FormCreate(forImport ? Missing::LeaveToFirstWrite : Missing::Create);
    } catch (const std::exception& e) {
        err(QStringLiteral("A PLU tábla előkészítése nem sikerült: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    try {
        if (forImport && !QFileInfo::exists(taf.PluT.filePath()))
            taf.PluT.openNew();
        else
            taf.PluT.open();
    } catch (const std::exception& e) {
        err(QStringLiteral("A PLU tábla nem nyitható meg: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    // Listed and exported as it is, but said before any command tries to change it.
    if (const QString problem = taf.PluT.writeProblem(); !problem.isEmpty())
        err(store::unwritableTableText(taf.PluT.filePath(), problem));
    return true;
}

int cmdList(store::Table& t, bool byName)
{
    if (byName)
        t.setIndexName(QStringLiteral("nevidx"));
    QStringList header;
    for (plucsv::Column c : plucsv::gridOrder())
        header << plucsv::columnTitles()[c];
    QString text = header.join(u'\t') + u'\n';
    const std::array<int, plucsv::ColumnCount> idx = plucsv::columnFields(t);
    for (int row = 0; row < t.recordCount(); ++row) {
        QStringList cells;
        for (plucsv::Column c : plucsv::gridOrder())
            cells << t.displayText(row, idx[c]);
        text += cells.join(u'\t') + u'\n';
    }
    out(text);
    return 0;
}

int cmdImport(store::Table& t, const QString& path, bool replace)
{
    const plucsv::ImportOutcome r = plucsv::importCsvFile(t, path, replace);
    if (!r.ok) {
        err(r.message);
        if (!r.details.isEmpty())
            err(r.details);
        return 1;
    }
    out(r.message + u'\n');
    return 0;
}

int cmdExport(store::Table& t, const QString& path)
{
    const plucsv::ExportOutcome r = plucsv::exportCsvFile(t, path);
    if (!r.ok) {
        err(r.message);
        return 1;
    }
    out(r.message + u'\n');
    return 0;
}

int cmdArticle(store::Table& t, bool byName)
{
    if (byName)
        t.setIndexName(QStringLiteral("nevidx"));
    upload::writeArticleFile(t);
    out(QStringLiteral("%1: %2 PLU kiírva.\n")
            .arg(QString::fromLatin1(upload::kArticleFileName))
            .arg(t.recordCount()));
    return 0;
}

// The upload run without the window: the preview, a backup of the table, the article file,
// the library call, the report's verdict and a line in the upload log. --dry-run prints the
// preview only and writes nothing.
int cmdUpload(store::Table& t, bool byName, bool dryRun)
{
    if (dryRun) {
        const upload::UploadPreview preview = upload::previewUpload(upload::tableArticles(t));
        out(upload::previewReport(preview));
        return 0;
    }
    upload::RexonLoader loader;
    loader.load();
    if (byName)
        t.setIndexName(QStringLiteral("nevidx"));
    // The basis is read before ARTICLE.TXT is replaced (it stands in when no copy of the last
    // upload is kept) and before the library rewrites its copy: beside the backup, which
    // touches neither.
    auto basisJob = std::async(std::launch::async, []() noexcept {
        try {
            return upload::readPreviewBasis();
        } catch (...) {
            return upload::PreviewBasis();
        }
    });
    try {
        store::backupTable(t.filePath(), store::BackupReason::Upload);
    } catch (const common::Error& e) {
        err(QStringLiteral("A PLU tábla biztonsági mentése nem sikerült (%1), ezért a feltöltés elmaradt.")
                .arg(e.text()));
        return 1;
    }
    const upload::PreviewBasis basis = basisJob.get();
    settings::ensureKonfig();
    upload::writeArticleFile(t);
    std::function<void(int, int)> progress;
    if (common::stderrIsTerminal()) {
        progress = [](int done, int total) {
            common::writeErr(QStringLiteral("\rFeltöltés: %1 / %2").arg(done).arg(total).toStdString());
            std::fflush(stderr);
        };
    }
    // The log's preview is the article file just written as the library reads it, compared
    // while the upload runs: the library spends that time waiting on the line. A record the
    // library cannot carry is reported by its run, in its words.
    auto previewJob = std::async(std::launch::async, [&basis]() noexcept {
        try {
            return upload::comparePlus(
                basis.before, rexon::readArticleList(QString::fromLatin1(upload::kArticleFileName)).byPlu,
                basis.basis);
        } catch (...) {
            return upload::UploadPreview();
        }
    });
    const upload::Outcome outcome = upload::runUpload(loader, progress);
    const upload::UploadPreview preview = previewJob.get();
    if (progress)
        common::writeErr("\n");
    // Two files of their own, each waiting for its flushes: side by side.
    std::future<bool> kept;
    if (outcome.success)
        kept = std::async(std::launch::async, [&preview]() noexcept {
            try {
                return upload::keepLastChanges(preview);
            } catch (...) {
                return false;
            }
        });
    const bool logged = upload::appendUploadLog(upload::logEntryFor(preview, outcome));
    if (kept.valid() && !kept.get())
        err(QStringLiteral("Figyelem: a %1 nem írható, a változott PLU-k címkéi nem nyomtathatók később.")
                .arg(QString::fromLatin1(upload::kLastChangesName)));
    if (!logged)
        err(QStringLiteral("Figyelem: a %1 nem írható, ez a feltöltés nem került a naplóba.")
                .arg(QString::fromLatin1(upload::kUploadLogName)));
    QString text = outcome.text;
    text.replace(u'\r', u'\n');
    if (outcome.success)
        out(text + u'\n');
    else
        err(text);
    return outcome.success ? 0 : 1;
}

// A bulk change: the plan printed (--dry-run) or written with its backup; a refused change
// writes nothing and exits 1 with the reasons.
int cmdChange(store::Table& t, const bulk::ChangeRequest& req)
{
    const bulk::Plan plan = bulk::makePlan(t, req.selection, req.rules);
    if (req.dryRun) {
        out(bulk::previewText(plan));
        return plan.refused() ? 1 : 0;
    }
    const bulk::Outcome outcome = bulk::applyPlan(t, plan);
    if (!outcome.ok()) {
        err(outcome.message);
        return 1;
    }
    out(outcome.message + u'\n');
    return 0;
}

// The table's file as the program names it, found without opening it: a damaged table can
// still be restored.
QString tablePath()
{
    store::Table probe(QStringLiteral("PluT"));
    probe.setTableName(QStringLiteral("PLU.db"));
    return probe.filePath();
}

QString backupLine(int n, const store::BackupInfo& b)
{
    const QString count =
        b.recordCount < 0 ? QStringLiteral("sérült") : QStringLiteral("%1 PLU").arg(b.recordCount);
    return QStringLiteral("%1  %2  %3  %4\n")
        .arg(n, 3)
        .arg(b.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), count.rightJustified(10),
             store::reasonText(b.reason));
}

int cmdBackups()
{
    const std::vector<store::BackupInfo> list = store::listBackups(tablePath());
    if (list.empty()) {
        out(QStringLiteral("Nincs mentés (%1 mappa).\n").arg(QString::fromLatin1(store::kBackupFolderName)));
        return 0;
    }
    QString text;
    for (std::size_t i = 0; i < list.size(); ++i)
        text += backupLine(int(i) + 1, list[i]);
    out(text);
    return 0;
}

int cmdRestore(const QString& number)
{
    bool ok = false;
    const int n = number.toInt(&ok);
    const QString path = tablePath();
    const std::vector<store::BackupInfo> list = store::listBackups(path);
    if (!ok || n < 1 || n > int(list.size())) {
        err(list.empty()
                ? QStringLiteral("Nincs mentés, amit vissza lehetne állítani.")
                : QStringLiteral("Nincs %1. mentés: 1 és %2 között adjon meg számot (plutool backups).")
                      .arg(number)
                      .arg(list.size()));
        return 1;
    }
    try {
        store::restoreBackup(path, list[size_t(n - 1)]);
    } catch (const common::Error& e) {
        err(QStringLiteral("A visszaállítás nem sikerült: %1").arg(e.text()));
        return 1;
    }
    const store::BackupInfo& b = list[size_t(n - 1)];
    out(QStringLiteral("A(z) %1. mentés (%2, %3) visszaállítva; az előző tábla is mentésre került.\n")
            .arg(n)
            .arg(b.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 store::reasonText(b.reason)));
    return 0;
}

// Both given and the speed printable. Beyond that the port and the speed are the transfer
// library's to judge: the settings dialog's 5 typed characters stop at COM99 and 57600, while
// the connection file holds a text of any length, and plutool takes every port and speed the
// library takes (COM100 and up on Windows, 115200).
QString checkConnection(QString& port, const QString& speed)
{
    QStringList faults;
    port = port.toUpper(); // as the dialog's key filter raises c, o, m
    if (port.isEmpty())
        faults << QStringLiteral("A portot meg kell adni!");
    if (speed.isEmpty())
        faults << QStringLiteral("A sebességet meg kell adni!");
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
        // What the transfer library would refuse at the upload is refused now, in its words.
        if (const QString problem = rexon::portProblem(port); !problem.isEmpty()) {
            const QString advice = rexon::portNameAdvice(args[0]);
            err(advice.isEmpty() ? problem : problem + u'\n' + advice);
            return 1;
        }
        if (const QString problem = rexon::speedProblem(speed); !problem.isEmpty()) {
            err(problem);
            return 1;
        }
    }
    const QString name = QString::fromLatin1(settings::kKonfigFileName);
    try {
        // As the window's activation does: a missing file starts as the default line.
        settings::ensureKonfig();
        if (args.size() == 2)
            settings::writeKonfigLine(args[0].toUpper(), args[1]);
    } catch (const common::IoError& e) {
        err(QStringLiteral(
                "A %1 nem írható (%2)%3. Ellenőrizze, hogy nem írásvédett-e, és van-e szabad hely, majd "
                "próbálja újra!")
                .arg(name, e.text(),
                     QFileInfo(name).isDir() ? QStringLiteral(": ez mappa, nem fájl") : QString()));
        return 1;
    }
    QString line;
    try {
        line = settings::readKonfigLine();
    } catch (const common::IoError& e) {
        err(QStringLiteral("A %1 nem olvasható (%2)%3.")
                .arg(name, e.text(),
                     QFileInfo(name).isDir() ? QStringLiteral(": ez mappa, nem fájl") : QString()));
        return 1;
    }
    const settings::PortSpeed ps = settings::portSpeedOf(line);
    out(QStringLiteral("Port: %1\nSebesség: %2\n").arg(ps.port, ps.speed));
    return 0;
}

// The machine's serial ports as the system knows them, and how a COMn reaches each.
int cmdPorts()
{
    out(rexon::portsReport());
    return 0;
}

int cmdPort(const QString& port, const QString& device)
{
    const auto number = rexon::comPortNumber(port.toUpper());
    if (!number) {
        err(QStringLiteral("A port (\"%1\") érvénytelen: %2").arg(port, rexon::portRangeText()));
        return 1;
    }
    try {
        const QString target = rexon::linkComPort(*number, device);
        out(QStringLiteral("COM%1 -> %2\n").arg(*number).arg(target));
    } catch (const rexon::PortLinkError& e) {
        err(e.text());
        return 1;
    }
    return 0;
}

int run(const QStringList& argv)
{
    if (argv.isEmpty())
        return usageError(QStringLiteral("Hiányzik a parancs."));
    const QString cmd = argv.front();
    QStringList args = argv.mid(1);
    if (cmd == QStringLiteral("--help") || cmd == QStringLiteral("-h") || cmd == QStringLiteral("help")) {
        out(QString::fromUtf8(kUsage).arg(rexon::portCommandsHelp(), rexon::portsHelpNote()));
        return 0;
    }
    if (cmd == QStringLiteral("--version") || cmd == QStringLiteral("-v")) {
        out(QStringLiteral("plutool %1\n").arg(QLatin1String(common::kVersion)));
        return 0;
    }
    auto takeFlag = [&args](const char* flag) { return args.removeAll(QString::fromLatin1(flag)) > 0; };

    if (cmd == QStringLiteral("config")) {
        if (args.size() != 0 && args.size() != 2)
            return usageError(
                QStringLiteral("A config parancs vagy semmit, vagy a portot és a sebességet várja."));
        return cmdConfig(args);
    }
    if (cmd == QStringLiteral("ports")) {
        if (!args.isEmpty())
            return usageError(QStringLiteral("A ports parancs nem vár paramétert."));
        return cmdPorts();
    }
    if (cmd == QStringLiteral("backups")) {
        if (!args.isEmpty())
            return usageError(QStringLiteral("A backups parancs nem vár paramétert."));
        return cmdBackups();
    }
    if (cmd == QStringLiteral("restore")) {
        if (args.size() != 1)
            return usageError(QStringLiteral("A restore parancs a mentés számát várja (plutool backups)."));
        return cmdRestore(args[0]);
    }
    if (cmd == QStringLiteral("port")) {
        if (args.size() != 2)
            return usageError(QStringLiteral(
                "A port parancs a portot és az eszközt várja (például: plutool port COM3 /dev/ttyUSB0)."));
        return cmdPort(args[0], args[1]);
    }

    std::optional<bulk::ChangeRequest> change;
    if (cmd == QStringLiteral("change")) {
        auto parsed = bulk::parseChangeArgs(args);
        if (const QString* fault = std::get_if<QString>(&parsed))
            return usageError(*fault);
        change = std::get<bulk::ChangeRequest>(std::move(parsed));
        args.clear();
    }
    bool byName = false, replace = false, dryRun = false;
    QString file;
    if (cmd == QStringLiteral("list") || cmd == QStringLiteral("article")
        || cmd == QStringLiteral("upload")) {
        byName = takeFlag("--by-name");
        if (cmd == QStringLiteral("upload"))
            dryRun = takeFlag("--dry-run");
    } else if (cmd == QStringLiteral("import")) {
        replace = takeFlag("--replace");
        if (args.size() != 1)
            return usageError(QStringLiteral("Az import parancs egy fájlnevet vár."));
        file = args.takeFirst();
    } else if (change) {
    } else if (cmd == QStringLiteral("export")) {
        if (args.size() != 1)
            return usageError(QStringLiteral("Az export parancs egy fájlnevet vár."));
        file = args.takeFirst();
    } else {
        return usageError(QStringLiteral("Ismeretlen parancs: %1").arg(cmd));
    }
    if (!args.isEmpty())
        return usageError(QStringLiteral("Ismeretlen kapcsoló: %1").arg(args.front()));

    // Never destroyed: the process's exit gives its memory back at once, where closing the
    // tables would free every record one by one. Closing writes nothing (each change is
    // written durably, its lock released, when it is made; a pending record is discarded).
    // Reachable from here, so a leak checker does not count it.
    static store::TaF* const taf = new store::TaF;
    store::aF = taf;
    if (!openTable(*taf, cmd == QStringLiteral("import")))
        return 1;
    store::Table& t = taf->PluT;
    if (cmd == QStringLiteral("list"))
        return cmdList(t, byName);
    if (cmd == QStringLiteral("article"))
        return cmdArticle(t, byName);
    if (cmd == QStringLiteral("upload"))
        return cmdUpload(t, byName, dryRun);
    if (cmd == QStringLiteral("import"))
        return cmdImport(t, file, replace);
    if (change)
        return cmdChange(t, *change);
    return cmdExport(t, file);
}

} // namespace

int main(int argc, char** argv)
{
    // Documents need fonts, so a GUI application, made by their module; every other command
    // starts with Qt Core alone, and a console tool never needs a display.
    if (argc > 1 && plutool::isDocumentCommand(argv[1]))
        return plutool::runDocumentModule(argc, argv);
    QCoreApplication app(argc, argv);
    common::useUtf8Console();
    common::applyUserLocale(); // the same texts as the window
    const int status =
        plutool::runReportingFailures([] { return run(QCoreApplication::arguments().mid(1)); });
    store::aF = nullptr;
    return status;
}
