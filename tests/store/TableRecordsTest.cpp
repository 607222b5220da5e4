// The records' undo journal: a write that fails takes every kind of change back.
#include "StoreFixture.h"

#include "common/Errors.h"

#include <functional>

#include <csignal>
#ifndef _WIN32
#include <sys/resource.h>
#endif

using namespace storetest;
using store::Table;

namespace {

class TableRecordsTest : public StoreTest {};

} // namespace

// A write that fails after the change was applied to the records in memory (the disk fills up)
// must take the change back: same records, same order, same current record, file untouched.
TEST_F(TableRecordsTest, FailedWriteLeavesTheRecordsAsTheyWere)
{
#ifdef _WIN32
    GTEST_SKIP() << "a full disk is stood in for by a file size limit (setrlimit), which Windows lacks";
#else
    openPlu();
    const std::vector<std::pair<qint32, QString>> start = {{10, QStringLiteral("Cukor")},
                                                           {20, QStringLiteral("alma")},
                                                           {30, QStringLiteral("Zsemle")},
                                                           {40, QStringLiteral("Álom")}};
    for (const auto& [k, n] : start)
        addPlu(*taf, {k, n, 1.0 * k});
    Table& t = taf->PluT;
    t.setIndexName(QStringLiteral("nevidx")); // the name order's sort keys must come back too
    const std::vector<qint32> keys = walkKeys(t);
    const std::vector<QString> names = walkNames(t);
    const QString file = dir->file(QStringLiteral("PLU.db"));
    const QByteArray bytes = testsupport::readAll(file);

    using paradox::Record;
    auto row = [](qint32 k, const QString& n) {
        return Record{k, n, 1, 2, std::monostate{}, 99.0, std::monostate{}};
    };
    const std::vector<std::pair<const char*, std::function<void()>>> ops = {
        {"edit a price",
         [&] {
             t.edit();
             taf->PluTar->setAsFloat(99);
             t.post();
         }},
        {"edit a key",
         [&] {
             t.edit();
             taf->PluTPluSz->setAsInteger(25);
             t.post();
         }},
        {"insert",
         [&] {
             addPlu(*taf, {15, QStringLiteral("Bab"), 1.0});
         }},
        {"delete", [&] { t.del(); }},
        {"merge",
         [&] {
             t.upsertMany({row(20, QStringLiteral("Dió")), row(5, QStringLiteral("Eper"))}, false);
         }},
        {"replace all", [&] { t.upsertMany({row(1, QStringLiteral("Füge"))}, true); }},
    };
    std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& [name, op] : ops) {
        SCOPED_TRACE(name);
        t.setCurrentRow(1);
        const QString current = taf->PluTnev->asString();
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        EXPECT_THROW(op(), common::IoError);
        setrlimit(RLIMIT_FSIZE, &old);
        t.cancel();
        EXPECT_EQ(t.currentRow(), 1);
        EXPECT_EQ(taf->PluTnev->asString(), current);
        EXPECT_EQ(walkKeys(t), keys);
        EXPECT_EQ(walkNames(t), names);
        EXPECT_EQ(testsupport::readAll(file), bytes);
    }

    // The next write starts from the restored records.
    t.setCurrentRow(0);
    t.edit();
    taf->PluTnev->setAsString(QStringLiteral("Bab"));
    t.post();
    const std::vector<QString> after = walkNames(t);
    EXPECT_EQ(after.size(), names.size());
    EXPECT_NE(after, names);
    t.close();
    t.open();
    EXPECT_EQ(walkNames(t), after);
#endif
}
