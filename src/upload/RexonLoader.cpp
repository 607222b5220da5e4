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
    QStringList tried;
    // Where an installed copy keeps the library: its own folder (Linux packages) where that
    // exists, else beside the program (Windows, a build tree).
    QString home;
    // dlopen called from inside QtCore does not search the program's folder: try it first, then
    // the installed layout's own folder for the library.
    if (QCoreApplication::instance()) {
        const QString programDir = QCoreApplication::applicationDirPath();
        QStringList dirs {programDir};
        const QString own = QDir::cleanPath(programDir + QLatin1Char('/')
                                            + QLatin1String(common::kRexonDirFromPrograms));
        if (own != programDir && QFileInfo(own).isDir())
            dirs << own;
        home = dirs.back();
        if (chooseHelper(dirs))
            return;
        for (const QString& dir : dirs) {
            library_.setFileName(dir + QLatin1Char('/') + baseName_);
            if (library_.load())
                break;
            tried << library_.errorString();
        }
    }
    if (!library_.isLoaded()) {
        library_.setFileName(baseName_);
        if (!library_.load()) {
            tried << library_.errorString();
            const QString file = common::sharedLibraryFileName(baseName_);
            const QString place = home.isEmpty()
                ? QString()
                : QStringLiteral(" Helye: %1.").arg(QDir::toNativeSeparators(QDir(home).filePath(file)));
            throw common::Error(
                QStringLiteral("A pénztárgép átviteli könyvtára (%1, %2) nem tölthető be, "
                               "ezért a feltöltés nem lehetséges.%3 Telepítse újra a programot, "
                               "vagy másolja a könyvtárat erre a helyre! (%4)")
                    .arg(baseName_, file, place, tried.join(QStringLiteral("; "))));
        }
    }
    auto wc = reinterpret_cast<WCArticFn>(library_.resolve("__WCArtic"));
    if (!wc)
        throw common::Error(QStringLiteral("A pénztárgép átviteli könyvtárában (%1) nincs "
                                           "__WCArtic függvény, ezért a feltöltés nem "
                                           "lehetséges.").arg(library_.fileName()));
    progress_ = reinterpret_cast<ProgressFn>(library_.resolve("RexonProgress"));
    cancel_ = reinterpret_cast<CancelFn>(library_.resolve("RexonCancel"));
    waiting_ = reinterpret_cast<WaitingFn>(library_.resolve("RexonWaiting"));
    wcArtic_ = wc;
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
            throw common::Error(
                QStringLiteral("A pénztárgép átviteli könyvtára (%1) 32 bites, ezt csak a "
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
