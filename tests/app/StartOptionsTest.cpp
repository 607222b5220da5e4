/*
 * Tests how the command line becomes start options, what the version and help texts contain, and
 * how the data folder is created and entered. The command lines run through one table of expected
 * results. The folder tests change the working directory of the whole process, so each begins in a
 * temporary folder of its own.
 */
#include "app/StartOptions.h"

#include "TempDir.h"
#include "common/BuildInfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The flags are checked even when an error is expected: "--data-folder=/x" gives an error and
// still sets dataFolder.
struct Case {
    QStringList args; // after the program name
    bool version, help, dataFolder;
    const char* error; // "" when none
};

TEST(StartOptions, CommandLines)
{
    const Case cases[] = {
        {{}, false, false, false, ""},
        {{"--data-folder"}, false, false, true, ""},
        {{"--version"}, true, false, false, ""},
        {{"-v"}, true, false, false, ""},
        {{"--help"}, false, true, false, ""},
        {{"-h"}, false, true, false, ""},
        {{"--bogus"}, false, false, false, "Ismeretlen kapcsoló: bogus"},
        {{"PLU.db"}, false, false, false, "Fölösleges paraméter: PLU.db"},
        {{"--data-folder=/x"}, false, false, true, "Ez a kapcsoló nem vár értéket: --data-folder=/x"},
        // Before the application object Qt's own options are still there: "-reverse" must not
        // read as a row of one-letter options holding -v.
        {{"-reverse", "-platform", "offscreen"}, false, false, false, "Ismeretlen kapcsoló: reverse"},
        {{"-platform", "offscreen", "--version"}, true, false, false, "Ismeretlen kapcsoló: platform"},
    };
    for (const Case& c : cases) {
        // The parser expects the program's name as the first item, as in a real argument list.
        const app::StartOptions o = app::parseStartOptions(QStringList{"plufeltolto"} + c.args);
        const std::string what = c.args.join(u' ').toStdString();
        EXPECT_EQ(o.version, c.version) << what;
        EXPECT_EQ(o.help, c.help) << what;
        EXPECT_EQ(o.dataFolder, c.dataFolder) << what;
        EXPECT_EQ(o.error.toStdString(), c.error) << what;
    }
}

TEST(StartOptions, VersionAndHelpTexts)
{
    EXPECT_EQ(app::versionText().toStdString(), std::string("plufeltolto ") + common::kVersion);
    EXPECT_TRUE(app::helpText().contains(QStringLiteral("--data-folder")));
    // The folder is compared in the platform's own spelling, with backslashes on Windows.
    EXPECT_TRUE(app::helpText().contains(QDir::toNativeSeparators(app::defaultDataFolder())));
}

TEST(DataFolder, CreatedOnFirstStartAndKeptAfterwards)
{
    testsupport::TempWorkDir start;
    // The parent "otthon" does not exist yet, so more than one level has to be created, under a
    // name with a space and accents.
    const QString folder = start.file(QStringLiteral("otthon/PLU feltöltő"));

    ASSERT_EQ(app::enterDataFolder(folder).toStdString(), "");
    // canonicalPath() resolves symbolic links, which the path of a temporary folder may contain.
    EXPECT_EQ(QDir::currentPath(), QDir(folder).canonicalPath());
    {
        // The relative name puts the file into the data folder only because that is now the
        // working directory.
        QFile table(QStringLiteral("PLU.db"));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        table.write("records");
    }

    // Leaving the folder first makes the second call enter it again, this time with a file inside
    // that must survive.
    QDir::setCurrent(start.path());
    ASSERT_EQ(app::enterDataFolder(folder).toStdString(), "");
    EXPECT_EQ(QDir::currentPath(), QDir(folder).canonicalPath());
    EXPECT_EQ(testsupport::readAll(QStringLiteral("PLU.db")), QByteArray("records"));
}

TEST(DataFolder, AFileInTheWayIsReportedAndTheWorkingFolderKept)
{
    testsupport::TempWorkDir start;
    testsupport::writeAll(start.file(QStringLiteral("PLU feltöltő")), "not a folder");

    const QString error = app::enterDataFolder(start.file(QStringLiteral("PLU feltöltő")));
    EXPECT_EQ(error,
              QStringLiteral("Az adatmappa (%1) nem hozható létre.")
                  .arg(QDir::toNativeSeparators(start.file(QStringLiteral("PLU feltöltő")))));
    EXPECT_EQ(QDir::currentPath(), QDir(start.path()).canonicalPath());
    // The file that blocked the folder must keep its contents.
    EXPECT_EQ(testsupport::readAll(start.file(QStringLiteral("PLU feltöltő"))), QByteArray("not a folder"));
}

} // namespace
