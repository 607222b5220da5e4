// The list of what the last successful upload sent, kept for labels: the new and changed
// records as sent, replaced by each upload, nothing for a missing or torn file.
#include "upload/LastChanges.h"
#include "upload/UploadPreview.h"

#include "TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace protocol;

namespace {

Article article(uint32_t plu, uint32_t price)
{
    Article a;
    a.plu = plu;
    a.name = "TERMEK " + std::to_string(plu);
    a.vat = 1;
    a.department = 2;
    a.barcode = kNoBarcode;
    a.price = price;
    return a;
}

} // namespace

TEST(LastChanges, KeepsWhatWasSentAndEachUploadReplacesIt)
{
    testsupport::TempWorkDir wd;
    EXPECT_FALSE(upload::readLastChanges());

    const Memory before = {{1, article(1, 100)}, {2, article(2, 200)}, {3, article(3, 300)}};
    const Memory after = {{1, article(1, 100)}, {2, article(2, 250)}, {4, article(4, 400)}};
    const upload::UploadPreview preview = upload::comparePlus(before, after, upload::Basis::LastUpload);
    const Memory sent = {{2, article(2, 250)}, {4, article(4, 400)}}; // 3 removed: no label
    EXPECT_EQ(upload::sentRecords(preview), sent);
    ASSERT_TRUE(upload::keepLastChanges(preview));
    EXPECT_EQ(upload::readLastChanges(), sent);

    // The next upload's list replaces it; one that changed nothing leaves an empty list.
    const upload::UploadPreview next =
        upload::comparePlus(after, {{1, article(1, 111)}}, upload::Basis::LastUpload);
    ASSERT_TRUE(upload::keepLastChanges(next));
    EXPECT_EQ(upload::readLastChanges(), (Memory{{1, article(1, 111)}}));
    const upload::UploadPreview none = upload::comparePlus(after, after, upload::Basis::LastUpload);
    ASSERT_TRUE(upload::keepLastChanges(none, QDir::currentPath()));
    EXPECT_EQ(upload::readLastChanges(QDir::currentPath()), Memory{});
}

TEST(LastChanges, ATornListIsNoneAndAFailedWriteThrowsNothing)
{
    testsupport::TempWorkDir wd;
    const upload::UploadPreview preview =
        upload::comparePlus({}, {{5, article(5, 500)}, {6, article(6, 600)}}, upload::Basis::Nothing);
    ASSERT_TRUE(upload::keepLastChanges(preview));
    const QByteArray whole = testsupport::readAll(QString::fromLatin1(upload::kLastChangesName));
    ASSERT_GT(whole.size(), 8);
    for (const QByteArray& torn : {whole.left(whole.size() - 1), whole.left(whole.size() / 2), QByteArray()}) {
        testsupport::writeAll(QString::fromLatin1(upload::kLastChangesName), torn);
        EXPECT_FALSE(upload::readLastChanges()) << torn.size();
    }
    // The upload itself succeeded: a list that cannot be written is only not kept.
    EXPECT_FALSE(upload::keepLastChanges(preview, QStringLiteral("NINCS")));
    EXPECT_FALSE(QDir(QStringLiteral("NINCS")).exists());
}
