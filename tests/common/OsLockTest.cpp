// The system's folder lock: one holder at a time, and a missing folder said as the system says it.
#include "common/OsLock.h"
#include "common/Errors.h"

#include "TempDir.h"

#include <QDir>

#include <functional>

#include <gtest/gtest.h>

using namespace common;
using testsupport::TempWorkDir;

namespace {

int codeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const IoError& e) {
        return e.code();
    }
    return 0;
}

TEST(OsLock, ASecondLockWaitsForTheFirst)
{
    TempWorkDir wd;
    OsFolderLock first, second;
    ASSERT_TRUE(first.tryLock(QDir::currentPath()));
    EXPECT_FALSE(second.tryLock(QDir::currentPath()));
    first.unlock();
    EXPECT_TRUE(second.tryLock(QDir::currentPath()));
    // A missing folder: "File not found" on POSIX, the system's "path not found" (3) on Windows.
    const int missing = codeOf([&] { first.tryLock(QDir::current().filePath(QStringLiteral("NINCS"))); });
    EXPECT_TRUE(missing == IoError::FileNotFound || missing == IoError::InvalidFilename) << missing;
}

} // namespace
