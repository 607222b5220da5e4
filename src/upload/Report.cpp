#include "upload/Report.h"

#include "common/Ansi.h"
#include "common/Errors.h"
#include "common/TextFile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>

namespace upload {

Outcome uzenet(const QString& reportFile)
{
    const Outcome unreadable {QStringLiteral("Az  RAPORT.TXT file nem nyitható meg!"), false};
    QByteArray status;
    try {
        common::TextFile f = common::TextFile::openRead(reportFile);
        f.readLineBytes();  // the first line is the library's own business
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
    const QByteArray report = QFile::encodeName(QString::fromLatin1(kReportFileName));
    const QByteArray old = QFile::encodeName(QString::fromLatin1(kOldReportFileName));
    if (std::rename(report.constData(), old.constData()) == 0 || errno == ENOENT)
        return;
    const int err = errno;
    throw common::Error(QStringLiteral("Az előző RAPORT.TXT nem nevezhető át RAPORT.BAK névre "
                                       "(%1), ezért a feltöltés nem indult el.")
                            .arg(common::IoError::textForErrno(err)));
}

} // namespace upload
