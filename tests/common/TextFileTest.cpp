#include "common/TextFile.h"
#include "common/Errors.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using common::IoError;
using common::TextFile;
using testsupport::TempWorkDir;

namespace {

std::vector<QByteArray> readLines(const QByteArray& content, int count)
{
    testsupport::writeAll(QStringLiteral("T.TXT"), content);
    TextFile f = TextFile::openRead(QStringLiteral("T.TXT"));
    std::vector<QByteArray> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(f.readLineBytes());
    f.close();
    return lines;
}

} // namespace

TEST(TextFile, LineRules)
{
    TempWorkDir wd;
    struct Case {
        QByteArray content;
        std::vector<QByteArray> lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b", ""}},
        {"a\rb", {"a", "b", ""}}, // CR alone ends a line
        {"a\nb\r\nc", {"a\nb", "c", ""}}, // a lone LF is an ordinary character
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\r\x1a"
         "b\r\n",
         {"a", "", ""}}, // Ctrl-Z ends the text
        {"", {"", ""}}, // beyond the end: empty, no error
        {"\r\nx", {"", "x"}},
        {"a\r\r\n", {"a", "", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readLines(c.content, int(c.lines.size())), c.lines) << c.content.toStdString();
    }
}

TEST(TextFile, WritesAnsiWithCrLf)
{
    TempWorkDir wd;
    TextFile f = TextFile::openWrite(QStringLiteral("W.TXT"));
    f.write(QStringLiteral("Árvíztűrő"));
    f.writeLn();
    f.writeLine(QStringLiteral("tükörfúrógép"));
    f.close();
    EXPECT_EQ(testsupport::readAll(QStringLiteral("W.TXT")),
              QByteArray("\xC1rv\xEDzt\xFBr\xF5\r\nt\xFCk\xF6rf\xFAr\xF3g\xE9p\r\n"));

    // Opening for writing truncates.
    TextFile g = TextFile::openWrite(QStringLiteral("W.TXT"));
    g.write(QStringLiteral("x"));
    g.close();
    EXPECT_EQ(testsupport::readAll(QStringLiteral("W.TXT")), QByteArray("x"));
}

TEST(TextFile, RefusesCharactersOutsideWindows1250)
{
    TempWorkDir wd;
    TextFile f = TextFile::openWrite(QStringLiteral("W.TXT"));
    EXPECT_THROW(f.write(QStringLiteral("Ωmega")), common::EncodingError);
    f.write(QStringLiteral("ok"));
    f.close();
    EXPECT_EQ(testsupport::readAll(QStringLiteral("W.TXT")), QByteArray("ok"));
}

TEST(TextFile, ErrorsCarryTheirTexts)
{
    TempWorkDir wd;
    try {
        TextFile::openRead(QStringLiteral("MISSING.TXT"));
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), 2);
        EXPECT_STREQ(e.what(), "File not found");
    }

    testsupport::writeAll(QStringLiteral("RO.TXT"), "x");
    QFile::setPermissions(QStringLiteral("RO.TXT"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // Root writes through file modes (and so does Wine run as root): then there is nothing to see.
    if (QFile probe(QStringLiteral("RO.TXT")); !probe.open(QIODevice::Append)) {
        try {
            TextFile::openWrite(QStringLiteral("RO.TXT"));
            FAIL() << "no error";
        } catch (const IoError& e) {
            EXPECT_STREQ(e.what(), "File access denied");
        }
    }

    // A full disk is reported by the step that fails: here the flush inside close(). Linux
    // only: Windows has no always-full device to stand in for a full disk.
#ifndef _WIN32
    ASSERT_EQ(::symlink("/dev/full", "FULL.TXT"), 0);
    TextFile f = TextFile::openWrite(QStringLiteral("FULL.TXT"));
    f.writeLine(QStringLiteral("abc"));
    try {
        f.close();
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_STREQ(e.what(), "Disk full");
    }
    EXPECT_FALSE(f.isOpen());
#endif
}

TEST(TextFile, ErrorTexts)
{
    const std::pair<int, const char*> cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {32, "I/O error 32"},
    };
    for (auto [code, text] : cases)
        EXPECT_EQ(IoError::textFor(code), QString::fromUtf8(text));
}

TEST(TextFile, ErrnoTexts)
{
#ifdef _WIN32
    GTEST_SKIP() << "errno is not mapped on Windows: the system's own error codes are used there";
#else
    // An errno without a code of its own shows its own number, even where that number is
    // another code's (EIO is 5 on Linux, the number of "File access denied").
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "File not found"},      {EACCES, "File access denied"}, {ENOSPC, "Disk full"},
        {EMFILE, "Too many open files"}, {EIO, "I/O error 5"},           {ENXIO, "I/O error 6"},
        {EBUSY, "I/O error 16"},         {ENETDOWN, "I/O error 100"},
    };
    for (auto [err, text] : cases) {
        const IoError e = IoError::fromErrno(err);
        EXPECT_EQ(e.text(), QString::fromUtf8(text)) << err;
        EXPECT_EQ(e.code(), IoError::codeFromErrno(err).value_or(err)) << err;
    }
#endif
}

namespace {

QStringList folderEntries()
{
    QStringList names = QDir::current().entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

} // namespace

TEST(TextFileReplace, OldFileStaysUntilCloseAndAfterAnyFailure)
{
    TempWorkDir wd;
    testsupport::writeAll(QStringLiteral("R.TXT"), "old\r\n");
    {
        TextFile f = TextFile::openReplace(QStringLiteral("R.TXT"));
        f.writeLine(QStringLiteral("új"));
        f.writeBytes(QByteArray(100000, 'x')); // past the buffer: some bytes already written
        EXPECT_EQ(testsupport::readAll(QStringLiteral("R.TXT")), "old\r\n");
        // Dropped without close (an exception path): the old file stays, no temporary is left.
    }
    EXPECT_EQ(testsupport::readAll(QStringLiteral("R.TXT")), "old\r\n");
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("R.TXT")});

    TextFile f = TextFile::openReplace(QStringLiteral("R.TXT"));
    f.writeLine(QStringLiteral("új"));
    try {
        f.write(QStringLiteral("\u4e2d")); // outside Windows-1250
        FAIL() << "no error";
    } catch (const common::EncodingError&) {
    }
    f.close();
    EXPECT_EQ(testsupport::readAll(QStringLiteral("R.TXT")), "\xfaj\r\n");
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("R.TXT")});

    // A new file, and the helper for a whole file at once: the bytes exactly, nothing else left.
    common::writeFileAtomically(QStringLiteral("N.DAT"), QByteArray("\0\1\2", 3));
    EXPECT_EQ(testsupport::readAll(QStringLiteral("N.DAT")), QByteArray("\0\1\2", 3));
    EXPECT_EQ(folderEntries(), (QStringList{QStringLiteral("N.DAT"), QStringLiteral("R.TXT")}));

#ifndef _WIN32
    // Through a link the file it leads to is replaced, and the link stays.
    ASSERT_EQ(::symlink("R.TXT", "L.TXT"), 0);
    common::writeFileAtomically(QStringLiteral("L.TXT"), "via link");
    EXPECT_TRUE(QFileInfo(QStringLiteral("L.TXT")).isSymbolicLink());
    EXPECT_EQ(testsupport::readAll(QStringLiteral("R.TXT")), "via link");
#endif
}

TEST(TextFileReplace, ReadOnlyFileIsRefusedAndKeptLikeAWriteInPlace)
{
    TempWorkDir wd;
    testsupport::writeAll(QStringLiteral("RO.TXT"), "x");
    QFile::setPermissions(QStringLiteral("RO.TXT"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    for (int way = 0; way < 2; ++way) {
        try {
            if (way == 0)
                TextFile::openReplace(QStringLiteral("RO.TXT"));
            else
                common::writeFileAtomically(QStringLiteral("RO.TXT"), "y");
            FAIL() << "no error";
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), IoError::AccessDenied);
        }
    }
    EXPECT_EQ(testsupport::readAll(QStringLiteral("RO.TXT")), "x");
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("RO.TXT")});
}
