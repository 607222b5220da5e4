// The one way files are written: the old file or the whole new one, never a temporary left
// behind, nothing ever waiting on a file. These run on Linux and under Wine.
#include "common/DurableReplace.h"

#include "common/Errors.h"
#include "common/OsFiles.h"

#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace common;
using testsupport::TempWorkDir;

namespace {

// Lists the working folder with hidden names included, so a temporary left behind shows up as an
// extra entry. Sorting makes lists comparable, whatever order the system returns.
QStringList entries()
{
    QStringList l = listDirectory(QDir::currentPath());
    l.sort();
    return l;
}

} // namespace

TEST(DurableReplace, AFailedReplaceKeepsTheOldFileAndLeavesNoTemporary)
{
    TempWorkDir wd;
    struct Case {
        const char* what;
        std::function<void()> prepare; // after ARU.TXT holds "old"
        std::function<void()> replace;
        int code; // of the IoError thrown; 0: none; -1: any
        // A name that replace itself creates. It cannot be in the listing taken before replace
        // runs, so it is added to the expected names.
        QString madeMeanwhile = {};
    };
    const Case cases[] = {
        {"the writer gives up before the commit", [] {},
         [] {
             // Leaving the scope without commit or rename drops the replacement, and its temporary
             // must go with it.
             Replacement r(QStringLiteral("ARU.TXT"));
             r.write("new contents");
             r.flush();
             // Written and flushed, not renamed: the target is untouched meanwhile.
             EXPECT_EQ(testsupport::readAll(QStringLiteral("ARU.TXT")), QByteArray("old"));
             // The two entries are the target and the temporary beside it.
             EXPECT_EQ(entries().size(), 2);
         },
         0},
        {"a read-only target",
         [] { QFile::setPermissions(QStringLiteral("ARU.TXT"), QFile::ReadOwner | QFile::ReadGroup); },
         [] { writeFileAtomically(QStringLiteral("ARU.TXT"), "new"); }, IoError::AccessDenied},
        {"a folder as the target", [] { QDir().mkdir(QStringLiteral("MAPPA")); },
         [] { writeFileAtomically(QStringLiteral("MAPPA"), "new"); }, IoError::AccessDenied},
        {"the rename refused: the target became a folder meanwhile", [] {},
         [] {
             Replacement r(QStringLiteral("UJ.TXT"));
             r.write("new");
             // UJ.TXT is still free when the replacement starts, so only the rename inside commit
             // can meet the folder. The error code for this is left open, hence the -1.
             QDir().mkpath(QStringLiteral("UJ.TXT/BENT"));
             r.commit();
         },
         -1, QStringLiteral("UJ.TXT")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left. Write permission comes back first because Windows
        // will not delete a read-only file; folders then go through QDir and plain files through
        // QFile.
        for (const QString& name : entries()) {
            QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner);
            QDir(name).removeRecursively();
            QFile::remove(name);
        }
        testsupport::writeAll(QStringLiteral("ARU.TXT"), "old");
        c.prepare();
        // Taken after prepare and before replace, so whatever the failed attempt leaves behind
        // makes the later comparison fail.
        QStringList expected = entries();
        if (!c.madeMeanwhile.isEmpty())
            expected.append(c.madeMeanwhile);
        expected.sort();
        // 0 means that no IoError came. An exception of another type is not caught here and fails
        // the test.
        int code = 0;
        try {
            c.replace();
        } catch (const IoError& e) {
            code = e.code();
        }
        if (c.code < 0)
            EXPECT_NE(code, 0);
        else
            EXPECT_EQ(code, c.code);
        EXPECT_EQ(testsupport::readAll(QStringLiteral("ARU.TXT")), QByteArray("old"));
        EXPECT_EQ(entries(), expected);
    }

    // A folder that is not there: refused, nothing made.
    EXPECT_THROW(writeFileAtomically(QStringLiteral("NINCS/ARU.TXT"), "new"), IoError);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("NINCS")));
}

TEST(DurableReplace, ACommitReplacesTheWholeFileInStepsAndKeepsItsPermissions)
{
    TempWorkDir wd;
    // The old contents are much longer than the new ones, so a write over the old file that left
    // its tail in place would be noticed at the end.
    testsupport::writeAll(QStringLiteral("PLU.db"), QByteArray(5000, 'o'));
    testsupport::writeAll(QStringLiteral("PLU.px"), "old index");
#ifndef _WIN32
    ::chmod("PLU.db", 0640);
    ::chmod("PLU.px", 0604);
#endif
    {
        // Two files as one: both flushed before either is renamed.
        Replacement table(QStringLiteral("PLU.db"));
        // The order matters for a pair of files: write both, flush both, rename both, then flush
        // their folders. A failure while writing or flushing then comes before either old file has
        // been touched.
        Replacement index(QStringLiteral("PLU.px"));
        table.write("new ");
        table.write("table");
        index.write("new index");
        table.flush();
        index.flush();
        // Flushing reaches only the temporaries; the names still lead to the old contents until
        // rename is called on each.
        EXPECT_EQ(testsupport::readAll(QStringLiteral("PLU.db")), QByteArray(5000, 'o'));
        index.rename();
        EXPECT_EQ(testsupport::readAll(QStringLiteral("PLU.px")), QByteArray("new index"));
        // Each rename acts on its own file: the index is already new while the table is still old.
        EXPECT_EQ(testsupport::readAll(QStringLiteral("PLU.db")), QByteArray(5000, 'o'));
        table.rename();
        // A rename is a change to the folder, so the folders are flushed only once both renames
        // are done.
        flushFoldersOf({&table, &index});
    }
    EXPECT_EQ(testsupport::readAll(QStringLiteral("PLU.db")), QByteArray("new table"));
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("PLU.db"), QStringLiteral("PLU.px")}));

    // A new file takes the permissions it is told to take, or the defaults.
    testsupport::writeAll(QStringLiteral("MINTA"), "x");
#ifndef _WIN32
    ::chmod("MINTA", 0600);
#endif
    {
        // UJ.db does not exist yet, so there are no permissions of its own to keep. The third
        // argument names the file to take them from, here MINTA with 0600.
        Replacement r(QStringLiteral("UJ.db"), Devices::Refuse, QStringLiteral("MINTA"));
        r.write("uj");
        r.commit();
    }
    // Empty contents must still create the file, with size 0.
    writeFileAtomically(QStringLiteral("UJ.TXT"), "");
    EXPECT_EQ(testsupport::readAll(QStringLiteral("UJ.db")), QByteArray("uj"));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("UJ.TXT")));
    EXPECT_EQ(QFileInfo(QStringLiteral("UJ.TXT")).size(), 0);
#ifndef _WIN32
    struct stat st {};
    // PLU.db and PLU.px must keep the modes set by chmod at the start, although each is now a
    // different file under the old name.
    const std::pair<const char*, mode_t> modes[] = {{"PLU.db", 0640}, {"PLU.px", 0604}, {"UJ.db", 0600}};
    for (const auto& [name, mode] : modes) {
        ASSERT_EQ(::stat(name, &st), 0);
        // st_mode also holds the file type; the mask leaves only the permission bits, including
        // set-user-id, set-group-id and sticky.
        EXPECT_EQ(st.st_mode & 07777, mode) << name;
    }
#endif

    // A rename later steps depend on.
    renameDurably(QStringLiteral("UJ.db"), QStringLiteral("PLU.db"));
    // The target existed already, so the rename has to replace it and leave no UJ.db behind.
    EXPECT_EQ(testsupport::readAll(QStringLiteral("PLU.db")), QByteArray("uj"));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("UJ.db")));
}

TEST(DurableReplace, ALinkStaysALinkAndTheFileItLeadsToIsReplaced)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links are a POSIX matter here";
#else
    TempWorkDir wd;
    QDir().mkdir(QStringLiteral("VALODI"));
    testsupport::writeAll(QStringLiteral("VALODI/ARU.TXT"), "old");
    // A relative link is resolved from the folder the link is in, so both lead into VALODI.
    ASSERT_EQ(::symlink("VALODI/ARU.TXT", "ARU.TXT"), 0);
    ASSERT_EQ(::symlink("VALODI/UJ.TXT", "UJ.TXT"), 0); // leads nowhere yet
    writeFileAtomically(QStringLiteral("ARU.TXT"), "new");
    writeFileAtomically(QStringLiteral("UJ.TXT"), "created");
    // Renaming a temporary onto the link's own name would turn the link into a plain file. The
    // path has to be followed first, also when the file it leads to does not exist yet.
    for (const char* link : {"ARU.TXT", "UJ.TXT"})
        EXPECT_TRUE(QFileInfo(QString::fromLatin1(link)).isSymbolicLink()) << link;
    EXPECT_EQ(testsupport::readAll(QStringLiteral("VALODI/ARU.TXT")), QByteArray("new"));
    EXPECT_EQ(testsupport::readAll(QStringLiteral("VALODI/UJ.TXT")), QByteArray("created"));
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("ARU.TXT"), QStringLiteral("UJ.TXT"), QStringLiteral("VALODI")}));
    // Just the two real files: no temporary stays in the folder the links lead to either.
    EXPECT_EQ(listDirectory(QStringLiteral("VALODI")).size(), 2);
#endif
}

TEST(DurableReplace, AWholeFileIsReadUpToItsLimit)
{
    TempWorkDir wd;
    // The pattern repeats every 251 bytes, which does not line up with blocks of a power of two,
    // so a block lost, repeated or swapped while reading changes the contents.
    QByteArray big(200000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 31 % 251);
    testsupport::writeAll(QStringLiteral("NAGY.TXT"), big);
    // The limit is inclusive: a file of exactly 200000 bytes is read, and a limit one byte lower
    // refuses it.
    EXPECT_EQ(readWholeFile(QStringLiteral("NAGY.TXT"), big.size()), big);
    EXPECT_EQ(readWholeFile(QStringLiteral("NAGY.TXT"), 1 << 20), big);
    EXPECT_THROW(readWholeFile(QStringLiteral("NAGY.TXT"), big.size() - 1), FileTooLargeError);
#ifndef _WIN32
    // A device has no size to make room by, and this one never ends.
    EXPECT_THROW(readWholeFile(QStringLiteral("/dev/zero"), 300000), FileTooLargeError);
#endif
    try {
        readWholeFile(QStringLiteral("NAGY.TXT"), 10);
        ADD_FAILURE() << "no error";
    } catch (const FileTooLargeError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("A(z) NAGY.TXT fájl túl nagy."));
    }
    writeFileAtomically(QStringLiteral("URES.TXT"), "");
    // An empty file fits even a limit of 0, so this is not taken for too large.
    EXPECT_EQ(readWholeFile(QStringLiteral("URES.TXT"), 0), QByteArray());
    try {
        readWholeFile(QStringLiteral("NINCS.TXT"), 10);
        ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), IoError::FileNotFound);
    }
}

// Never waits on a FIFO; a device is written in place only where the writer allows it.
TEST(DurableReplace, FifosAreRefusedAtOnceAndDevicesWrittenInPlaceOnlyWhereAllowed)
{
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs and /dev/null are POSIX matters";
#else
    TempWorkDir wd;
    ASSERT_EQ(::mkfifo("P.TXT", 0600), 0);
    // The device is reached through a link in the test's folder, so the folder can be checked
    // afterwards for changes.
    ASSERT_EQ(::symlink("/dev/null", "NULL.TXT"), 0);
    struct Case {
        const char* what;
        std::function<void()> f;
        bool refused;
    };
    // The third argument of writeFileAtomically decides about devices: left out, the write to
    // /dev/null goes through; with Devices::Refuse the same write is refused.
    const Case cases[] = {
        {"read a FIFO whole", [] { readWholeFile(QStringLiteral("P.TXT"), 100); }, true},
        {"replace a FIFO", [] { writeFileAtomically(QStringLiteral("P.TXT"), "x"); }, true},
        {"a device where allowed", [] { writeFileAtomically(QStringLiteral("NULL.TXT"), "x"); }, false},
        {"a device where refused",
         [] { writeFileAtomically(QStringLiteral("NULL.TXT"), "x", Devices::Refuse); }, true},
        {"read a device", [] { EXPECT_EQ(readWholeFile(QStringLiteral("NULL.TXT"), 100), QByteArray()); },
         false},
    };
    for (const Case& c : cases) {
        bool refused = false;
        try {
            c.f();
        } catch (const NotRegularFileError& e) {
            // Only this error counts as a refusal. Another exception leaves the loop and fails the
            // test.
            refused = true;
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("A(z) "))
                        && e.text().contains(QStringLiteral(".TXT nem közönséges fájl")))
                << e.what();
        }
        EXPECT_EQ(refused, c.refused) << c.what;
    }
    // Replacing by rename would have put a plain file in place of the link; writing in place
    // leaves it.
    EXPECT_TRUE(QFileInfo(QStringLiteral("NULL.TXT")).isSymbolicLink());
    // QDir leaves out FIFOs unless System is asked for, and names with a leading dot unless Hidden
    // is, so both flags are needed to see the FIFO and a forgotten temporary.
    QStringList all = QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    all.sort();
    EXPECT_EQ(all, (QStringList{QStringLiteral("NULL.TXT"), QStringLiteral("P.TXT")}));
#endif
}
