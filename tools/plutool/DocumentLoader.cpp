/*
 * Finds the document module, loads it and hands the whole command line over to it. moduleFolders
 * gives the places in order of preference, and runDocumentModule takes the first one whose file
 * loads. The module's version must equal the program's before its entry is called. A failure on
 * the way ends in one Hungarian message and status 1.
 */
#include "DocumentModule.h"

#include "common/BuildInfo.h"
#include "common/OsConsole.h"
#include "common/OsLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace plutool {

namespace {

int fail(const QString& text)
{
    common::writeErr((text + u'\n').toUtf8().toStdString());
    return 1;
}

// Where an installed copy keeps it: beside the program (the build, Windows), else in the
// package's own folder for libraries, the same one the transfer library lies in.
QStringList moduleFolders()
{
    const QString programDir = common::runningProgramFolder();
    // Without the program's folder there is nowhere to look; the message then leaves out the list
    // of folders.
    if (programDir.isEmpty())
        return {};
    QStringList dirs{programDir};
    const QString own =
        QDir::cleanPath(programDir + QLatin1Char('/') + QLatin1String(common::kRexonDirFromPrograms));
    // Added only if it is another folder and exists, so that the message does not name one twice
    // or list one that is not there.
    if (own != programDir && QFileInfo(own).isDir())
        dirs << own;
    return dirs;
}

} // namespace

int runDocumentModule(int argc, char** argv)
{
    // Before any message: the module sets the console up again for itself.
    common::useUtf8Console();
    const QString file = common::sharedLibraryFileName(QLatin1String(kDocumentModuleName));
    QLibrary library;
    QStringList searched;
    QString refusal;
    for (const QString& dir : moduleFolders()) {
        library.setFileName(QDir(dir).filePath(file));
        if (library.load())
            break;
        searched << QDir::toNativeSeparators(dir);
        // Keeps the system's answer for the first file that is there but would not load. A plain
        // "not found" from another folder would hide the real reason.
        if (refusal.isEmpty() && QFileInfo::exists(library.fileName()))
            refusal = library.errorString();
    }
    const QString what = QStringLiteral("A címkék és az árlista modulja (%1)").arg(file);
    if (!library.isLoaded()) {
        QString text = what + QStringLiteral(" nem tölthető be, ezért PDF nem készíthető.\n");
        if (!searched.isEmpty())
            text += QStringLiteral("A program ezekben a mappákban kereste:\n%1\n").arg(searched.join(u'\n'));
        if (!refusal.isEmpty())
            text += QStringLiteral("A rendszer válasza: %1\n").arg(refusal);
        return fail(text + QStringLiteral("Telepítse újra a programot, a többi parancs addig is működik."));
    }
    const auto version = reinterpret_cast<DocumentVersionFn>(library.resolve(kDocumentVersionSymbol));
    const auto entry = reinterpret_cast<DocumentMainFn>(library.resolve(kDocumentMainSymbol));
    // A module without the version symbol leaves built null, and the check below refuses it like
    // one of another version.
    const char* built = version ? version() : nullptr;
    if (!entry || !built || std::strcmp(built, common::kVersion) != 0)
        return fail(what + QStringLiteral(" (%1) nem ehhez a plutoolhoz (%2) tartozik, ezért nem indítható. "
                                          "Telepítse újra a programot!")
                               .arg(QDir::toNativeSeparators(library.fileName()),
                                    built ? QStringLiteral("%1 változat: %2")
                                                .arg(QLatin1String(built), QLatin1String(common::kVersion))
                                          : QLatin1String(common::kVersion)));
    // The arguments go on untouched, program name included, because the module builds its own
    // application object from them.
    return entry(argc, argv);
}

} // namespace plutool
