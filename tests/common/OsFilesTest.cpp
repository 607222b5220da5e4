// The system seam for files, the same on every system: these run on Linux and under Wine.
#include "common/OsFiles.h"
#include "common/DirSync.h"
#include "common/Errors.h"
#include "common/TextFile.h"

#include "TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace common;
using testsupport::TempWorkDir;

namespace {

// Gives the code of the IoError thrown by the call, or 0 if it returns normally. Other exceptions
// pass through and fail the test.
int codeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const IoError& e) {
        return e.code();
    }
    return 0;
}

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

} // namespace

TEST(OsFiles, ErrorCodesAreTheOnesTheTextsAreWrittenIn)
{
    TempWorkDir wd;
    QDir().mkdir(QStringLiteral("SUB"));
    struct Case {
        const char* what;
        std::function<void()> f;
        int code;
    };
    // The expected codes are the same on both systems although the system calls differ. On POSIX,
    // for example, opening a folder for reading succeeds, so the refusal with AccessDenied cannot
    // come from open alone.
    const Case cases[] = {
        {"missing file", [] { OsFile::open(QStringLiteral("NINCS.TXT"), OsFile::Mode::Read); },
         IoError::FileNotFound},
        {"empty name", [] { OsFile::open(QString(), OsFile::Mode::Read); }, IoError::FileNotFound},
        {"a folder as a file", [] { OsFile::open(QStringLiteral("SUB"), OsFile::Mode::Read); },
         IoError::AccessDenied},
        {"identity of a missing file", [] { fileIdOf(QStringLiteral("NINCS.TXT")); }, IoError::FileNotFound},
        {"rename of a missing file",
         [] { replaceFile(QStringLiteral("NINCS.TXT"), QStringLiteral("X.TXT")); }, IoError::FileNotFound},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codeOf(c.f), c.code) << c.what;
    // Removing what is not there is no error.
    EXPECT_EQ(codeOf([] { removeFile(QStringLiteral("NINCS.TXT")); }), 0);
}

TEST(OsFiles, WriteReadAndReplaceOverAnExistingFile)
{
    TempWorkDir wd;
    testsupport::writeAll(QStringLiteral("OLD.TXT"), "old");
    testsupport::writeAll(QStringLiteral("NEW.TXT"), "brand new");
    const FileId before = fileIdOf(QStringLiteral("OLD.TXT"));
    // Asking twice without a change in between must give equal identities, or the inequality
    // checked after the replace would prove nothing.
    EXPECT_EQ(before, fileIdOf(QStringLiteral("OLD.TXT")));

    // A plain rename on Windows refuses an existing target; this one replaces it.
    replaceFile(QStringLiteral("NEW.TXT"), QStringLiteral("OLD.TXT"));
    // The rename is a change to the folder, so the folder is synced after it and not before.
    syncDirectory(QDir::currentPath());
    EXPECT_EQ(testsupport::readAll(QStringLiteral("OLD.TXT")), QByteArray("brand new"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("NEW.TXT")));
    // The name now leads to another file, and the identity follows the file and not the name.
    EXPECT_NE(fileIdOf(QStringLiteral("OLD.TXT")), before);

    OsFile w = OsFile::open(QStringLiteral("OLD.TXT"), OsFile::Mode::Write); // empties it
    // The contents are synced while the file is still open; the reading below starts from a fresh
    // handle.
    w.writeAll("abc", 3);
    w.sync();
    w.close();
    OsFile r = OsFile::open(QStringLiteral("OLD.TXT"), OsFile::Mode::Read);
    EXPECT_EQ(r.size(), 3);
    char buf[8] = {};
    // The buffer is larger than the file: the first read returns the 3 bytes there are, and the
    // next returns 0 for the end of the file.
    EXPECT_EQ(r.read(buf, sizeof buf), 3);
    EXPECT_EQ(r.read(buf, sizeof buf), 0);
    EXPECT_EQ(QByteArray(buf, 3), QByteArray("abc"));
}

// The temporary lies in the target's own folder because a rename replaces a file in one step only
// within one file system.
TEST(OsFiles, TempFileIsHiddenBesideItsTargetAndGoneUnlessRenamed)
{
    TempWorkDir wd;
    testsupport::writeAll(QStringLiteral("PLU.db"), "old");
    {
        TempFile t(QStringLiteral("PLU.db"));
        EXPECT_TRUE(QFileInfo(t.path()).fileName().startsWith(QStringLiteral(".PLU.db.tmp")));
        // Six more characters follow the fixed part of the name.
        EXPECT_EQ(QFileInfo(t.path()).fileName().size(), QStringLiteral(".PLU.db.tmp").size() + 6);
        // Even fully written and synced, the temporary is removed at the end of the block, because
        // renameTo was not called.
        t.writeAndSync("abandoned", QStringLiteral("PLU.db"));
    }
    EXPECT_EQ(sorted(listDirectory(QDir::currentPath())), QStringList{QStringLiteral("PLU.db")});
    {
        TempFile t(QStringLiteral("PLU.db"));
        t.writeAndSync("new", QStringLiteral("PLU.db"));
        // After this the file belongs to its new name, so the end of the block must not remove it.
        t.renameTo(QStringLiteral("PLU.db"));
    }
    EXPECT_EQ(sorted(listDirectory(QDir::currentPath())), QStringList{QStringLiteral("PLU.db")});
    EXPECT_EQ(testsupport::readAll(QStringLiteral("PLU.db")), QByteArray("new"));
}

// No open waits on a FIFO (the replace's own rules are in DurableReplaceTest.cpp).
TEST(OsFiles, FifosAreRefusedAtOnce)
{
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs are a POSIX matter";
#else
    TempWorkDir wd;
    // Nobody opens the other end of this FIFO. An ordinary blocking open would wait for that
    // forever, and the test would hang instead of failing.
    ASSERT_EQ(::mkfifo("P.TXT", 0600), 0);
    struct Case {
        const char* what;
        std::function<void()> f;
    };
    // Reading, writing and the text reader are tried separately, as each must refuse before it
    // waits.
    const Case cases[] = {
        {"read a FIFO", [] { OsFile::open(QStringLiteral("P.TXT"), OsFile::Mode::Read); }},
        {"write a FIFO", [] { OsFile::open(QStringLiteral("P.TXT"), OsFile::Mode::Write); }},
        {"text from a FIFO", [] { TextFile::openRead(QStringLiteral("P.TXT")); }},
    };
    for (const Case& c : cases) {
        bool refused = false;
        try {
            c.f();
        } catch (const NotRegularFileError& e) {
            refused = true;
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("A(z) "))
                        && e.text().contains(QStringLiteral(".TXT nem közönséges fájl")))
                << e.what();
        }
        EXPECT_TRUE(refused) << c.what;
    }
    // The listing includes hidden and system entries, so it shows that the FIFO is still there and
    // nothing was added beside it.
    EXPECT_EQ(sorted(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)),
              QStringList{QStringLiteral("P.TXT")});
#endif
}

// An identity vouches for the contents only once the file's last write lies further back than
// timestamps blur, and its last change further back than a clock tick; a write time in the
// future (another machine's clock) never settles.
TEST(OsFiles, IdentitySettlesOnlyWellAfterTheLastWrite)
{
    TempWorkDir wd;
    testsupport::writeAll(QStringLiteral("T.DB"), "table");
    EXPECT_FALSE(fileIdOf(QStringLiteral("T.DB")).settled) << "just written";
    // The assertions in here end only the lambda, not the test, and they need it to return void.
    auto setWriteTime = [](const QDateTime& t) {
        QFile f(QStringLiteral("T.DB"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
    };
    setWriteTime(QDateTime::currentDateTimeUtc().addSecs(-3600));
    // Setting the write time is itself a change to the file, made just now. The sleep lets the
    // change time age past its slack, with 20 ms to spare, so that only the write time decides.
    std::this_thread::sleep_for(std::chrono::nanoseconds(kChangeTimeSlackNs) + std::chrono::milliseconds(20));
    EXPECT_TRUE(fileIdOf(QStringLiteral("T.DB")).settled) << "written an hour ago";
    setWriteTime(QDateTime::currentDateTimeUtc().addSecs(3600));
    // The same wait again, so that the future write time is the reason for the refusal and not the
    // recent change.
    std::this_thread::sleep_for(std::chrono::nanoseconds(kChangeTimeSlackNs) + std::chrono::milliseconds(20));
    EXPECT_FALSE(fileIdOf(QStringLiteral("T.DB")).settled) << "written in the future";

    // Seconds as Windows counts them (from 1601) and as POSIX does, at the slacks' edges.
    struct Case {
        qint64 nowSec, mtimeSec, ctimeSec, ctimeNsec;
        bool settled;
    };
    // Both ages must be large enough. A write 3 s ago is too recent even if the last change was 10
    // s ago, while 4 s is enough. With the write 4 s back, a change at 999.96 seen at 1000.00 is
    // 40 ms old and refused; at 999.94 it is 60 ms old and accepted.
    const Case cases[] = {
        {13'400'000'000, 13'399'999'990, 13'399'999'990, 0, true},
        {13'400'000'000, 13'399'999'997, 13'399'999'990, 0, false}, // written 3 s ago
        {13'400'000'000, 13'399'999'996, 13'399'999'999, 960'000'000, false}, // changed 40 ms ago
        {13'400'000'000, 13'399'999'996, 13'399'999'999, 940'000'000, true}, // 60 ms ago
        {1'766'000'000, 1'765'999'000, 1'765'999'000, 0, true},
        {1'766'000'000, 1'766'000'010, 1'766'000'010, 0, false}, // in the future
        {1'766'000'000, 0, 0, 0, true}, // the file system keeps no such time
    };
    // isSettledAt is given the current time as seconds and nanoseconds, so these edges are tested
    // with fixed numbers, without sleeping or depending on the real clock.
    for (const Case& c : cases) {
        FileId id;
        id.mtimeSec = c.mtimeSec;
        id.ctimeSec = c.ctimeSec;
        id.ctimeNsec = c.ctimeNsec;
        EXPECT_EQ(isSettledAt(id, c.nowSec, 0), c.settled) << c.nowSec << " " << c.mtimeSec << " " << c.ctimeSec;
    }
}
