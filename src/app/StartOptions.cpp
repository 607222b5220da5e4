/*
 * Turns the argument list into a StartOptions value, builds the version and help texts, and names
 * and enters the data folder. Nothing here prints or exits: a bad command line or an unusable
 * folder comes back as Hungarian text, and the caller decides what to do with it. Parsing leaves
 * the disk alone; enterDataFolder is the step that creates the folder and moves the process into
 * it.
 */
#include "app/StartOptions.h"

#include "common/BuildInfo.h"
#include "common/OsFiles.h"

#include <QCommandLineParser>
#include <QDir>

#include <algorithm>

namespace app {

namespace {

// The %1 is filled in by helpText, which also reads these bytes as UTF-8.
const char* const kHelp =
    "Használat: plufeltolto [KAPCSOLÓ]\n"
    "A pénztárgép PLU listájának (PLU.db) szerkesztése és feltöltése. A program az aktuális\n"
    "könyvtárban dolgozik: ott tartja a PLU.db-t, a KONFIG.TXT-t és a RAPORT.TXT-t.\n"
    "\n"
    "Kapcsolók:\n"
    "  --data-folder  a felhasználó adatmappájában dolgozik (%1),\n"
    "                 és létrehozza, ha még nincs meg; így indítja a menü parancsikonja\n"
    "  --version      a program változata\n"
    "  --help         ez a leírás\n";

} // namespace

StartOptions parseStartOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    // "-reverse" and the like are Qt's own options, not a row of one-letter ones.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The one-letter names work too (-v, -h), though the help text lists just the long ones.
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption dataFolder(QStringLiteral("data-folder"));
    parser.addOptions({version, help, dataFolder});

    StartOptions o;
    // parse() reports a fault by returning false, where process() would print a message and end
    // the program. The flags below are read even after a failure, so --version still counts beside
    // an option the parser does not know.
    const bool ok = parser.parse(arguments);
    o.version = parser.isSet(version);
    o.help = parser.isSet(help);
    o.dataFolder = parser.isSet(dataFolder);
    if (!ok && !parser.unknownOptionNames().isEmpty())
        o.error = QStringLiteral("Ismeretlen kapcsoló: %1").arg(parser.unknownOptionNames().front());
    else if (!ok) {
        // The only other fault: a value given to an option that takes none ("--version=2").
        const QStringList given = arguments.mid(1);
        // The culprit is searched for by its shape, a leading dash and an equals sign, so
        // "--version=2" is quoted whole. If nothing fits, the message shows the arguments joined
        // by spaces.
        const auto bad = std::find_if(given.begin(), given.end(), [](const QString& a) {
            return a.startsWith(u'-') && a.contains(u'=');
        });
        o.error = QStringLiteral("Ez a kapcsoló nem vár értéket: %1")
                      .arg(bad != given.end() ? *bad : given.join(u' '));
    } else if (!parser.positionalArguments().isEmpty())
        o.error = QStringLiteral("Fölösleges paraméter: %1").arg(parser.positionalArguments().front());
    return o;
}

QString versionText()
{
    return QStringLiteral("plufeltolto %1").arg(QLatin1String(common::kVersion));
}

QString helpText()
{
    return QString::fromUtf8(kHelp).arg(QDir::toNativeSeparators(defaultDataFolder()));
}

QString defaultDataFolder()
{
    return common::userDataParent() + QStringLiteral("/PLU feltöltő");
}

QString enterDataFolder(const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (!QDir().mkpath(path))
        return QStringLiteral("Az adatmappa (%1) nem hozható létre.").arg(shown);
    // The working folder belongs to the whole process: relative paths used after this call resolve
    // inside the data folder, so the call must come before files are opened by such paths.
    if (!QDir::setCurrent(path))
        return QStringLiteral("Az adatmappa (%1) nem nyitható meg munkakönyvtárként.").arg(shown);
    return {};
}

} // namespace app
