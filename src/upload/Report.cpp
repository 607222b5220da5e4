#include "upload/Report.h"

#include "common/Ansi.h"
#include "common/DurableReplace.h"
#include "common/Errors.h"
#include "common/OsFiles.h"
#include "common/TextFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>

namespace upload {

Outcome uzenet(const QString& reportFile)
{
    const Outcome unreadable{QStringLiteral("Az  RAPORT.TXT file nem nyitható meg!"), false};
    QByteArray status;
    try {
        common::TextFile f = common::TextFile::openRead(reportFile);
        f.readLineBytes(); // the first line is the library's own business
        status = f.readLineBytes();
        f.close();
    } catch (const common::Error&) {
        return unreadable;
    }
    if (status.isEmpty())
        return unreadable;
    if (status.size() >= 2 && status[1] == '0')
        return {QStringLiteral("Sikeres feltöltés!"), true};
    return {QStringLiteral("Hiba!") + QChar(13) + common::fromAnsi(status), false};
}

void setAsideOldReport()
{
    // Over an earlier RAPORT.BAK: a plain rename on Windows would refuse to replace it.
    try {
        // Durable before the library writes a new report: a cut must not bring the old one back.
        common::renameDurably(QString::fromLatin1(kReportFileName), QString::fromLatin1(kOldReportFileName));
    } catch (const common::IoError& e) {
        if (e.code() == common::IoError::FileNotFound)
            return;
        throw common::Error(QStringLiteral("Az előző RAPORT.TXT nem nevezhető át RAPORT.BAK névre "
                                           "(%1), ezért a feltöltés nem indult el.")
                                .arg(e.text()));
    }
}

} // namespace upload
