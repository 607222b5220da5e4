// The upload log: its line in the file's code page, rotation at its bound, newest first, and a
// log that cannot be written reported to the caller.
#include "upload/UploadLog.h"

#include "TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(UploadLog, AppendsRotatesAndReadsNewestFirst)
{
    testsupport::TempWorkDir dir;
    EXPECT_TRUE(upload::readUploadLog().empty());
    upload::UploadLogEntry e;
    e.port = QStringLiteral("COM1");
    e.speed = QStringLiteral("9600");
    e.reportFirstLine = QStringLiteral("Feltöltés\t2026; ☃"); // a tab and a character 1250 lacks
    e.time = QDateTime(QDate(2026, 12, 16), QTime(10, 0));
    e.added = 3;
    e.outcome = QStringLiteral("Hiba!\r#4 Nincs válasz");
    EXPECT_EQ(upload::logLine(e),
              QByteArray("2026-12-16 10:00:00\tCOM1\t9600\t\xFAj 3, m\xF3\x64os\xEDtott 0, t\xF6r\xF6lt 0\t"
                         "sikertelen: Hiba! #4 Nincs v\xE1lasz\tFelt\xF6lt\xE9s 2026; ?"));

    const QString log = QString::fromLatin1(upload::kUploadLogName);
    e.success = true;
    e.added = 1000; // four digits throughout: every line is as long
    const int lineSize = int(upload::logLine(e).size()) + 2;
    const qint64 bound = 2048; // the file's own bound is larger; rotating is the same
    const int perFile = int(bound / lineSize);
    const int total = perFile * 2 + 5;
    for (int i = 0; i < total; ++i) {
        e.added = 1000 + i;
        ASSERT_TRUE(upload::appendUploadLog(e, QStringLiteral("."), bound));
    }
    EXPECT_LE(QFile(log).size(), bound);
    EXPECT_EQ(QFile(log + QStringLiteral(".1")).size(), qint64(perFile) * lineSize);
    const std::vector<QStringList> rows = upload::readUploadLog();
    // The first file's lines went with the second rotation.
    ASSERT_EQ(rows.size(), std::size_t(perFile + 5));
    EXPECT_EQ(rows.front().value(3), QStringLiteral("új %1, módosított 0, törölt 0").arg(1000 + total - 1));
    EXPECT_EQ(rows.front().value(4), QStringLiteral("sikeres"));
    EXPECT_EQ(rows.back().value(3), QStringLiteral("új %1, módosított 0, törölt 0").arg(1000 + perFile));

    // A log that cannot be written is reported to the caller, never thrown.
    QFile::remove(log);
    QDir().mkdir(log);
    EXPECT_FALSE(upload::appendUploadLog(e));
}

} // namespace
