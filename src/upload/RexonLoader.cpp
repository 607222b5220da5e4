#include "upload/RexonLoader.h"

#include "common/BuildInfo.h"
#include "common/Errors.h"
#include "common/OsLibrary.h"
#include "upload/CallWay.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace upload {

RexonLoader::RexonLoader(const QString& baseName) : baseName_(baseName) {}

void RexonLoader::load()
{
    if (isLoaded())
        return;
    // The folders looked in, for the message; the system's reason only for a file that is there
    // but would not load (a missing one says nothing the list does not).
    QStringList searched;
    QString refusal;
    const QString file = common::sharedLibraryFileName(baseName_);
    // dlopen called from inside QtCore does not search the program's folder: try it first, then
    // the installed layout's own folder for the library.
    if (QCoreApplication::instance()) {
        const QString programDir = QCoreApplication::applicationDirPath();
        QStringList dirs{programDir};
        const QString own =
            QDir::cleanPath(programDir + QLatin1Char('/') + QLatin1String(common::kRexonDirFromPrograms));
        // An installed copy's own folder for the library (Linux packages) comes last, and is
        // the one the message sends the file to.
        if (own != programDir && QFileInfo(own).isDir())
            dirs << own;
        if (chooseHelper(dirs))
            return;
        for (const QString& dir : dirs) {
            library_.setFileName(dir + QLatin1Char('/') + baseName_);
            if (library_.load())
                break;
            searched << QDir::toNativeSeparators(dir);
            if (refusal.isEmpty() && QFileInfo(QDir(dir).filePath(file)).exists())
                refusal = library_.errorString();
        }
    }
    if (!library_.isLoaded()) {
        library_.setFileName(baseName_);
        if (!library_.load())
            throw common::Error(missingLibraryText(file, searched, refusal));
    }
    auto wc = reinterpret_cast<WCArticFn>(library_.resolve("__WCArtic"));
    if (!wc)
        throw common::Error(QStringLiteral("A pénztárgép átviteli könyvtárában (%1) nincs "
                                           "__WCArtic függvény, ezért a feltöltés nem "
                                           "lehetséges.")
                                .arg(QDir::toNativeSeparators(library_.fileName())));
    progress_ = reinterpret_cast<ProgressFn>(library_.resolve("RexonProgress"));
    cancel_ = reinterpret_cast<CancelFn>(library_.resolve("RexonCancel"));
    waiting_ = reinterpret_cast<WaitingFn>(library_.resolve("RexonWaiting"));
    wcArtic_ = wc;
}

QString missingLibraryText(const QString& file, const QStringList& searched, const QString& refusal)
{
    // One folder a line: a path inside a sentence is wrapped at "C:" by the message box. The
    // advice comes last, so that the text ends as a sentence.
    QString text = QStringLiteral("A pénztárgép átviteli könyvtára (%1) nem tölthető be, ezért a feltöltés "
                                  "nem lehetséges.\n")
                       .arg(file);
    if (searched.isEmpty())
        text += QStringLiteral("A program a rendszer keresési útvonalán kereste.\n");
    else
        text +=
            QStringLiteral("A program ezekben a mappákban és a rendszer keresési útvonalán kereste:\n%1\n")
                .arg(searched.join(u'\n'));
    if (!refusal.isEmpty())
        text += QStringLiteral("A rendszer válasza: %1\n").arg(refusal);
    if (searched.isEmpty())
        return text + QStringLiteral("Telepítse újra a programot!");
    return text
        + (searched.size() == 1
               ? QStringLiteral("Telepítse újra a programot, vagy másolja a fájlt a fenti mappába!")
               : QStringLiteral("Telepítse újra a programot, vagy másolja a fájlt a fenti mappák "
                                "közül az utolsóba!"));
}

bool RexonLoader::chooseHelper(const QStringList& dirs)
{
    QString file;
    for (const QString& dir : dirs) {
        const QString candidate = QDir(dir).filePath(common::sharedLibraryFileName(baseName_));
        if (QFileInfo(candidate).isFile()) {
            file = QFileInfo(candidate).absoluteFilePath();
            break;
        }
    }
    if (file.isEmpty())
        return false;
    QString helper = forcedHelper_;
    if (helper.isEmpty()) {
        if (chooseCallWay(peMachineOfFile(file), programMachine()) != CallWay::Helper)
            return false;
        helper = QStandardPaths::findExecutable(QStringLiteral("rexon-helper"),
                                                {QCoreApplication::applicationDirPath()});
        if (helper.isEmpty())
            throw common::Error(QStringLiteral("A pénztárgép átviteli könyvtára (%1) 32 bites, ezt csak a "
                                               "rexon-helper segédprogram tudja hívni, de az nincs a program "
                                               "mappájában. Telepítse újra a programot!")
                                    .arg(QDir::toNativeSeparators(file)));
    } else if (!QFileInfo(helper).isFile()) {
        throw common::Error(QStringLiteral("A(z) %1 segédprogram nem található, ezért a "
                                           "feltöltés nem lehetséges.")
                                .arg(QDir::toNativeSeparators(helper)));
    }
    helper_ = helper;
    helperLibrary_ = file;
    return true;
}

} // namespace upload
