// The upload preview against the register simulator: what it lists, applied to what the
// register held, is exactly what the register holds after the upload.
#include "SimProcess.h"
#include "TempDir.h"

#include "rexon/ArticleList.h"
#include "upload/UploadPreview.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace transfertest;
using protocol::Article;
using protocol::Memory;
using upload::PluChange;

namespace {

// Replays the preview on its own copy of the memory, so the caller's map stays as it was. A
// Removed entry erases its PLU; any other kind is stored from `after`, which therefore has to be
// set.
Memory applied(Memory m, const upload::UploadPreview& p)
{
    for (const PluChange& c : p.changes) {
        if (c.kind == PluChange::Kind::Removed)
            m.erase(c.plu);
        else
            m[c.plu] = *c.after;
    }
    return m;
}

Memory registerNow(const SimProcess& sim)
{
    return QFile::exists(sim.memoryFile()) ? readRegisterMemory(sim.memoryFile()) : Memory{};
}

TEST(UploadPreviewOnTheRegister, ListsExactlyWhatTheRegisterThenHolds)
{
    testsupport::TempWorkDir dir;
    SimProcess sim(dir.path());
    writeKonfig(QStringLiteral("COM1"), QStringLiteral("115200"));
    // PLUs 7 and 150 are left out, so 298 articles remain for the first step to add, and 7 is free
    // to be added in the second.
    std::vector<Article> list = sampleArticles(300, {7, 150});

    struct Step {
        const char* what;
        upload::Basis basis;
        int added, changed, removed;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"first upload", upload::Basis::Nothing, 298, 0, 0, [] {}},
        {"changes", upload::Basis::LastUpload, 2, 3, 2,
         [&] {
             list[10].price = list[10].price * 10 + 1;
             list[20].name = "Uj nev";
             list[30].barcode = "5998877665544";
             // The higher index goes first; erasing 40 before it would shift 200 onto another
             // article. With the skipped PLUs these are 203 and 42, the two removals expected.
             list.erase(list.begin() + 200);
             list.erase(list.begin() + 40);
             Article a = list[0];
             a.plu = 7;
             list.push_back(a);
             a.plu = 8179;
             // PLU 8179 in front and 7 at the back leave the list out of PLU order, which must not
             // affect the result.
             list.insert(list.begin(), a);
         }},
        {"nothing changed", upload::Basis::LastUpload, 0, 0, 0, [] {}},
        // Without the copy the last article file stands in; here it was the one sent.
        {"copy lost", upload::Basis::LastArticleFile, 0, 1, 1,
         [&] {
             QFile::remove(QString::fromLatin1(rexon::kLastUploadName));
             list[5].decimals = (list[5].decimals + 1) % 4;
             list.erase(list.begin() + 100);
         }},
    };
    // The steps build on each other: each starts from the list, the files and the register memory
    // left by the one before.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        const Memory before = registerNow(sim);
        // Taken before writeArticles, while ARTICLE.TXT still holds the list of the step before.
        const upload::UploadPreview p = upload::previewUpload(byPlu(list));
        EXPECT_EQ(p.basis, s.basis);
        EXPECT_EQ(p.added, s.added);
        EXPECT_EQ(p.changed, s.changed);
        EXPECT_EQ(p.removed, s.removed);
        writeArticles(list);
        ASSERT_EQ(callLibrary(), 0) << reportLines().value(1).toStdString();
        const Memory after = registerNow(sim);
        EXPECT_EQ(after, byPlu(list));
        EXPECT_EQ(applied(before, p), after);
        EXPECT_EQ(p.total, int(after.size()));
    }
}

} // namespace
