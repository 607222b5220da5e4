// Reading the library's report RAPORT.TXT into the user's message.
#include "upload/Report.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace upload;

namespace {

const QString kCannotOpen = QStringLiteral("Az  RAPORT.TXT file nem nyitható meg!");
const QString kSuccess = QStringLiteral("Sikeres feltöltés!");

} // namespace

TEST(Uzenet, ReadsTheSecondCharacterOfTheSecondLine)
{
    testsupport::TempWorkDir dir;
    struct Case {
        QByteArray report; // nullptr-like: QByteArray() means no file at all
        bool exists;
        QString text;
        bool success;
    };
    const Case cases[] = {
        {"line one\r\n#0 done\r\n", true, kSuccess, true},
        {"ignored\r\nx0", true, kSuccess, true}, // no line end at the end
        {"ignored\r\n00\r\n", true, kSuccess, true}, // first character plays no part
        {"\r\n?0\r\n", true, kSuccess, true}, // empty first line
        {"ignored\r\n0X rest\r\n", true, QStringLiteral("Hiba!\r0X rest"), false},
        {"ignored\r\n#4 Nincs v\xE1lasz\r\n", true, QStringLiteral("Hiba!\r#4 Nincs válasz"), false},
        {"ignored\r\n0\r\n", true, QStringLiteral("Hiba!\r0"), false}, // one character only
        {"ignored\r\nA\n0\r\n", true, QStringLiteral("Hiba!\rA\n0"), false}, // lone LF is text
        {"only one line\r\n", true, kCannotOpen, false},
        {"only one line", true, kCannotOpen, false},
        {"first\r\n\r\n#0\r\n", true, kCannotOpen, false}, // empty second line
        {"first\r\n\x1A#0\r\n", true, kCannotOpen, false}, // Ctrl-Z ends the text
        {"", true, kCannotOpen, false},
        {QByteArray(), false, kCannotOpen, false},
        {"0 first\n#0 still the first line\r\n#7 second\r\n", true, QStringLiteral("Hiba!\r#7 second"),
         false},
    };
    for (const Case& c : cases) {
        QFile::remove(QStringLiteral("RAPORT.TXT"));
        if (c.exists)
            testsupport::writeAll(QStringLiteral("RAPORT.TXT"), c.report);
        const Outcome o = uzenet();
        EXPECT_EQ(o.text, c.text) << c.report.toStdString();
        EXPECT_EQ(o.success, c.success) << c.report.toStdString();
    }
}

TEST(Uzenet, UnreadableReportCannotBeOpened)
{
    testsupport::TempWorkDir dir;
    QDir().mkdir(QStringLiteral("RAPORT.TXT")); // a folder by that name cannot be read
    EXPECT_EQ(uzenet().text, kCannotOpen);
}
