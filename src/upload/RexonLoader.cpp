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
    // dlopen called from inside QtCore does not search the program's folder: try it first, then
    // the installed layout's own folder for the library.
    if (QCoreApplication::instance()) {
        const QString programDir = QCoreApplication::applicationDirPath();
        const QStringList dirs {programDir, programDir + QLatin1Char('/') +
                                                QLatin1String(common::kRexonDirFromPrograms)};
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
            throw common::Error(
                QStringLiteral("A pénztárgép átviteli könyvtára (%1, %3) nem tölthető be, "
                               "ezért a feltöltés nem lehetséges. Másolja a programmal egy "
                               "mappába! (%2)")
                    .arg(baseName_, tried.join(QStringLiteral("; ")),
                         common::sharedLibraryFileName(baseName_)));
        }
    }
    auto wc = reinterpret_cast<WCArticFn>(library_.resolve("__WCArtic"));
    if (!wc)
        throw common::Error(QStringLiteral("A pénztárgép átviteli könyvtárában (%1) nincs "
                                           "__WCArtic függvény, ezért a feltöltés nem "
                                           "lehetséges.").arg(library_.fileName()));
    progress_ = reinterpret_cast<ProgressFn>(library_.resolve("RexonProgress"));
    cancel_ = reinterpret_cast<CancelFn>(library_.resolve("RexonCancel"));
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
