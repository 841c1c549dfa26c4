/*
 * Has two holders in one process compete for the same data directory: the second is refused while
 * the first, or an object moved from it, holds the lock, and gets it after release. It then puts a
 * directory where the lock file belongs and expects a result other than busy.
 */
#include "platform/store/DataDirLock.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace fs = std::filesystem;
using eng::DataDirLock;

namespace {

TEST(DataDirLockTest, OneHolderAtATimeAndTheLockGoesWithItsHolder) {
    // The process id keeps test runs at the same time apart. Both directory levels are missing
    // when the first acquire runs.
    const fs::path dir = fs::temp_directory_path() / ("skyramp-lock-" + std::to_string(::getpid())) / "data";
    fs::remove_all(dir.parent_path());
    std::string problem;
    {
        DataDirLock first;
        ASSERT_EQ(first.acquire(dir, problem), DataDirLock::Result::Held) << problem; // makes the directory
        DataDirLock second;
        EXPECT_EQ(second.acquire(dir, problem), DataDirLock::Result::Busy);
        EXPECT_NE(problem.find("already running"), std::string::npos) << problem;
        EXPECT_NE(problem.find(dir.string()), std::string::npos) << problem;
        DataDirLock moved = std::move(first);
        EXPECT_EQ(second.acquire(dir, problem), DataDirLock::Result::Busy) << "a move keeps the lock";
        moved.release();
        EXPECT_EQ(second.acquire(dir, problem), DataDirLock::Result::Held) << problem;
    }
    // Something in the lock file's place: the game may go on (it says why), it is not "busy".
    fs::remove(dir / DataDirLock::kFileName);
    fs::create_directories(dir / DataDirLock::kFileName);
    DataDirLock blocked;
    EXPECT_EQ(blocked.acquire(dir, problem), DataDirLock::Result::Unavailable);
    EXPECT_NE(problem.find(DataDirLock::kFileName), std::string::npos) << problem;
    fs::remove_all(dir.parent_path());
}

} // namespace
