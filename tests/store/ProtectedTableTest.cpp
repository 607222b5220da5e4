// Tables that must come through every write as they are: read-only ones, ones in another
// language setting, and the leftovers of killed writes.
#include "StoreFixture.h"

#include "common/Errors.h"

#include <QDir>
#include <QFile>

#include <cstdio>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace storetest;
using paradox::FieldType;

namespace {

class ProtectedTableTest : public StoreTest {};

// The current seven-field layout. The tests drop the last field, pd, to get the older six-field
// one, so pd must stay last.
std::vector<paradox::FieldDef> pluFields()
{
    return {{QStringLiteral("PluSz"), FieldType::Long, 4}, {QStringLiteral("nev"), FieldType::Alpha, 24},
            {QStringLiteral("afa"), FieldType::Long, 4},   {QStringLiteral("gyujto"), FieldType::Long, 4},
            {QStringLiteral("EAN"), FieldType::Alpha, 13}, {QStringLiteral("ar"), FieldType::Money, 8},
            {QStringLiteral("pd"), FieldType::Long, 4}};
}

// Compared as a whole with languageOf, so a rewrite has to keep the code page and both other
// values.
const paradox::Language dos852{852, QStringLiteral("hun852dc"), 0x4C};

} // namespace

TEST_F(ProtectedTableTest, RewriteAndUpgradeKeepTheLanguageSetting)
{
    // A seven-field table written by the older program in code page 852.
    const QString db = dir->file(QStringLiteral("PLU.db"));
    paradox::writeTable(db, pluFields(), 1,
                        {{1, QStringLiteral("Őszibarack"), 1, 1, std::monostate{}, 250.0, 2}}, dos852);
    taf->FormCreate();
    taf->PluT.open();
    EXPECT_EQ(taf->PluTnev->asString(), QStringLiteral("Őszibarack"));
    // Posting rewrites the table, so the header read next from disk shows whether the setting
    // outlived a write by the store.
    addPlu(*taf, {2, QStringLiteral("Túró"), 90.0});
    paradox::Header h = paradox::readHeaderFile(db);
    EXPECT_EQ(paradox::languageOf(h), dos852);
    // The text is stored in 852 (Ő is 0x8A there, 0xD5 in 1250).
    EXPECT_TRUE(testsupport::readAll(db).contains(QByteArray("\x8Aszibarack")));

    // A character 852 cannot hold is refused with the record and field named; nothing is written.
    const auto before = snapshotDir(dir->path());
    // The field itself refuses the character, before any post, and cancel then drops the edit so
    // that the next step starts clean.
    taf->PluT.findKey(QStringLiteral("2"));
    taf->PluT.edit();
    try {
        taf->PluTnev->setAsString(QStringLiteral("Kávé 5 €"));
        ADD_FAILURE() << "the euro sign was taken";
    } catch (const common::EncodingError& e) {
        EXPECT_NE(std::string(e.what()).find("(852)"), std::string::npos) << e.what();
    }
    taf->PluT.cancel();
    // upsertMany takes whole records without going through the field objects, so it needs an
    // encoding check of its own.
    std::vector<paradox::Record> rows{{3, QStringLiteral("Ár: 5 €"), 1, 1, std::monostate{}, 5.0, 0}};
    EXPECT_THROW(taf->PluT.upsertMany(rows, false), common::EncodingError);
    EXPECT_TRUE(snapshotDir(dir->path()) == before);
    try {
        // The message gives the record's position and its key, here 1 and 7, and then the field:
        // the euro sign is in the fifth value, EAN.
        paradox::serialize(pluFields(), 1, {{7, QStringLiteral("jó"), 1, 1, QStringLiteral("€"), 1.0, 0}},
                           QStringLiteral("PLU.db"), dos852);
        ADD_FAILURE() << "no error";
    } catch (const common::EncodingError& e) {
        EXPECT_TRUE(
            QString::fromUtf8(e.what()).startsWith(QStringLiteral("1. rekord (PluSz = 7), 'EAN' mező: ")))
            << e.what();
    }
    taf->PluT.close();

    // The older six-field layout in 852: the upgraded table keeps 852 and its sort order.
    taf = std::make_unique<store::TaF>();
    // A clean folder and a new TaF keep the first table from influencing the upgrade.
    for (const QString& f : QDir(dir->path()).entryList(QDir::Files))
        QFile::remove(dir->file(f));
    auto six = pluFields();
    six.pop_back();
    paradox::writeTable(db, six, 1, {{5, QStringLiteral("Ősz"), 1, 2, QStringLiteral("5991234567890"), 10.0}},
                        dos852);
    taf->FormCreate();
    // The header is read before the table is opened, so the seventh field must come from
    // FormCreate alone.
    h = paradox::readHeaderFile(db);
    EXPECT_EQ(h.fields.size(), 7u);
    EXPECT_EQ(paradox::languageOf(h), dos852);
    taf->PluT.open();
    EXPECT_EQ(taf->PluTnev->asString(), QStringLiteral("Ősz"));
    // The old records had no value for the added field, so it reads as null rather than 0.
    EXPECT_TRUE(taf->PluTpd->isNull());

    // A new table keeps today's choice.
    taf->PluT.close();
    // With both files gone, FormCreate builds a new table, which gets the default Language and not
    // the 852 of the one before.
    QFile::remove(db);
    QFile::remove(dir->file(QStringLiteral("PLU.PX")));
    taf = std::make_unique<store::TaF>();
    taf->FormCreate();
    EXPECT_EQ(paradox::languageOf(paradox::readHeaderFile(db)), paradox::Language{});
}

TEST_F(ProtectedTableTest, ReadOnlyTableIsNeverReplaced)
{
    // Tests run as root: the child drops to "nobody", for whom a 0444 file is not writable, as
    // it is for an ordinary user. (Run by an ordinary user, the child stays that user.)
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() == 0 && !nobody)
        GTEST_SKIP() << "no user nobody";
    // Only root can switch users. For anyone else uid and gid stay their own, and the chown calls
    // below change nothing.
    const bool dropPrivileges = ::geteuid() == 0;
    const uid_t uid = dropPrivileges ? nobody->pw_uid : ::geteuid();
    const gid_t gid = dropPrivileges ? nobody->pw_gid : ::getegid();

    struct Case {
        const char* what;
        bool older;
    };
    for (const Case& c : {Case{"current layout", false}, Case{"older layout", true}}) {
        SCOPED_TRACE(c.what);
        taf = std::make_unique<store::TaF>();
        for (const QString& f : QDir(dir->path()).entryList(QDir::Files))
            QFile::remove(dir->file(f));
        auto fields = pluFields();
        std::vector<paradox::Record> recs{{1, QStringLiteral("alma"), 1, 1, std::monostate{}, 10.0, 1},
                                          {2, QStringLiteral("körte"), 1, 1, std::monostate{}, 20.0, 2}};
        // The records lose their last value together with the field, so that each still has one
        // value per field.
        if (c.older) {
            fields.pop_back();
            for (auto& r : recs)
                r.pop_back();
        }
        paradox::writeTable(dir->file(QStringLiteral("PLU.db")), fields, 1, recs);
        for (const char* f : {"PLU.db", "PLU.PX"}) {
            const QByteArray p = QFile::encodeName(dir->file(QString::fromLatin1(f)));
            ASSERT_EQ(::chown(p.constData(), uid, gid), 0);
            ASSERT_EQ(::chmod(p.constData(), 0444), 0);
        }
        // The folder itself is writable: only the files' own permissions protect them.
        ASSERT_EQ(::chown(QFile::encodeName(dir->path()).constData(), uid, gid), 0);
        const auto before = snapshotDir(dir->path());

        // Test assertions made in the child would not reach the parent, so it reports by exit
        // status: 10 for a failed change of user, 20 plus the step for an operation not properly
        // refused, 30 for a wrong record count, 40 for any other exception. Groups are dropped
        // before the user id, since afterwards the right to change them is gone.
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (dropPrivileges && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
                ::_exit(10);
            // Each refused operation must say "File access denied"; the exit status names the step.
            int step = 0;
            // Comes back only after an AccessDenied error; any other outcome ends the child at
            // once, so later steps can rely on the refusal.
            auto refused = [&step](auto&& op) {
                ++step;
                try {
                    op();
                } catch (const common::IoError& e) {
                    if (e.code() == common::IoError::AccessDenied)
                        return;
                    std::fprintf(stderr, "step %d: %s\n", step, e.what());
                    ::_exit(20 + step);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "step %d: %s\n", step, e.what());
                    ::_exit(20 + step);
                }
                std::fprintf(stderr, "step %d: not refused\n", step);
                ::_exit(20 + step);
            };
            try {
                store::TaF t;
                // With the older layout FormCreate has to upgrade the file, so it is itself the
                // write that must be refused.
                if (c.older) {
                    refused([&] { t.FormCreate(); });
                    ::_exit(0);
                }
                t.FormCreate();
                t.PluT.open();
                refused([&] { addPlu(t, {3, QStringLiteral("szilva"), 5.0}); });
                // The refused post leaves the new record pending; it is dropped before the delete
                // is tried.
                t.PluT.cancel();
                refused([&] {
                    t.PluT.first();
                    t.PluT.del();
                });
                refused([&] {
                    t.PluT.upsertMany({{9, QStringLiteral("import"), 1, 1, std::monostate{}, 1.0, 0}}, true);
                });
                // The refusals must not change the table in memory either: both records are still
                // counted.
                if (t.PluT.recordCount() != 2)
                    ::_exit(30);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "child: %s\n", e.what());
                ::_exit(40);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
        // The parent compares names and bytes, so a replaced file or a leftover temporary shows up
        // here.
        EXPECT_TRUE(snapshotDir(dir->path()) == before);
    }
}

TEST_F(ProtectedTableTest, FileWithoutWritePermissionBindsAnAdministratorToo)
{
    // As the read-only attribute does elsewhere; a rename would replace it for root.
    openPlu();
    addPlu(*taf, {1, QStringLiteral("alma"), 10.0});
    // Only the PX file is made read-only, yet the snapshot must match for PLU.db as well: a write
    // may not change one file and then fail on the other.
    QFile::setPermissions(dir->file(QStringLiteral("PLU.PX")), QFile::ReadOwner | QFile::ReadGroup);
    const auto before = snapshotDir(dir->path());
    try {
        addPlu(*taf, {3, QStringLiteral("szilva"), 5.0});
        ADD_FAILURE() << "not refused";
    } catch (const common::IoError& e) {
        EXPECT_STREQ(e.what(), "File access denied");
    }
    // The record stays pending, so the user's input is not lost with the refusal.
    EXPECT_EQ(taf->PluT.state(), store::Table::State::Insert);
    EXPECT_TRUE(snapshotDir(dir->path()) == before);
}

TEST_F(ProtectedTableTest, StartUpRemovesOnlyTheTemporariesOfKilledWrites)
{
    // A name counts when it has a leading dot, an optional i, the table's name with db or PX in
    // any letter case, then .tmp and six characters.
    const QStringList ours = {QStringLiteral(".PLU.db.tmpAb12Cd"), QStringLiteral(".plu.PX.tmpXYZ123"),
                              QStringLiteral(".iPLU.db.tmpqwerty"), QStringLiteral(".iPLU.PX.tmp000000")};
    // Each name misses one condition: no leading dot, five characters instead of six, another
    // table, something after the six, another extension, or no likeness at all.
    const QStringList others = {QStringLiteral("PLU.db.tmpAb12Cd"),   QStringLiteral(".PLU.db.tmpAb12C"),
                                QStringLiteral(".ARU.db.tmpAb12Cd"),  QStringLiteral(".PLU.db.tmpAb12Cd.bak"),
                                QStringLiteral(".PLU.txt.tmpAb12Cd"), QStringLiteral("jegyzet.tmp")};
    for (const QString& f : ours + others)
        testsupport::writeAll(dir->file(f), "x");
    // "folder" and "linked" also have six characters, so these two fit the pattern by name and
    // must be spared for being a directory and a link.
    QDir(dir->path()).mkdir(QStringLiteral(".PLU.db.tmpfolder"));
    QFile::link(dir->file(QStringLiteral("jegyzet.tmp")), dir->file(QStringLiteral(".PLU.PX.tmplinked")));

    taf->FormCreate();
    QStringList left =
        QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // FormCreate also creates the table, so its two files are taken out before the comparison.
    left.removeAll(QStringLiteral("PLU.db"));
    left.removeAll(QStringLiteral("PLU.PX"));
    QStringList expected = others;
    expected << QStringLiteral(".PLU.db.tmpfolder") << QStringLiteral(".PLU.PX.tmplinked");
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
}
