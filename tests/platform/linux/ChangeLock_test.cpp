// The machine-wide lock for changes: one holder at a time among processes that
// share a store, a waiter told once, a killed holder's lock freed, a request
// to stop ending the wait.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/ChangeLock.h"
#include "platform/Interruption.h"

namespace {

// A store of the test's own, so the lock file is the test's too.
class ChangeLockTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vek-lock-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ::setenv("VEK_FIREWALL_STORE", (folder_ / "sub" / "rules.db").c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("VEK_FIREWALL_STORE");
        std::filesystem::remove_all(folder_);
    }

    std::filesystem::path folder_;
};

// A child process that takes the lock and writes one byte to its pipe for
// each step: 'w' when told to wait, 't' once taken (or 'i' interrupted,
// 'u' unavailable); it holds the lock until killed or for holdSeconds.
pid_t StartTaker(int pipeEnd, int holdSeconds, bool watch = false)
{
    const pid_t child = ::fork();
    if (child != 0) return child;
    if (watch) WatchForInterruption();
    ChangeLock lock;
    const ChangeLockResult result = TakeChangeLock(lock, [&] { (void)!::write(pipeEnd, "w", 1); });
    const char step = result == ChangeLockResult::Taken ? 't' : result == ChangeLockResult::Interrupted ? 'i' : 'u';
    (void)!::write(pipeEnd, &step, 1);
    ::sleep(static_cast<unsigned>(holdSeconds));
    ::_exit(0);
}

char ReadStep(int pipeEnd)
{
    char step = 0;
    return ::read(pipeEnd, &step, 1) == 1 ? step : '?';
}

TEST_F(ChangeLockTest, FreeLockIsTakenWithoutWaitingAndMakesItsFolder)
{
    ChangeLock lock;
    int waits = 0;
    EXPECT_EQ(TakeChangeLock(lock, [&] { ++waits; }), ChangeLockResult::Taken);
    EXPECT_TRUE(lock);
    EXPECT_EQ(waits, 0);
    EXPECT_TRUE(std::filesystem::exists(folder_ / "sub" / "rules.db.lock"));
}

// The lock is held by processes of their own: a child forked while this
// process held it would hold it too, through the inherited descriptor.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Pipe()
    {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    int ends[2] = {-1, -1};
};

void Reap(pid_t child)
{
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

TEST_F(ChangeLockTest, SecondRunWaitsTellsOnceAndTakesItWhenTheFirstEnds)
{
    Pipe first, second;
    const pid_t holder = StartTaker(first.ends[1], 1);
    ASSERT_EQ(ReadStep(first.ends[0]), 't');
    const pid_t waiter = StartTaker(second.ends[1], 0);
    EXPECT_EQ(ReadStep(second.ends[0]), 'w');
    // Taken only once the holder has ended, a second later; told once.
    EXPECT_EQ(ReadStep(second.ends[0]), 't');
    Reap(waiter);
    Reap(holder);
}

TEST_F(ChangeLockTest, KilledHolderFreesTheLock)
{
    Pipe steps;
    const pid_t holder = StartTaker(steps.ends[1], 60);
    ASSERT_EQ(ReadStep(steps.ends[0]), 't');
    Reap(holder);
    ChangeLock lock;
    int waits = 0;
    EXPECT_EQ(TakeChangeLock(lock, [&] { ++waits; }), ChangeLockResult::Taken);
    EXPECT_EQ(waits, 0);
}

TEST_F(ChangeLockTest, RequestToStopEndsTheWait)
{
    Pipe first, second;
    const pid_t holder = StartTaker(first.ends[1], 60);
    ASSERT_EQ(ReadStep(first.ends[0]), 't');
    const pid_t waiter = StartTaker(second.ends[1], 0, true);
    ASSERT_EQ(ReadStep(second.ends[0]), 'w');
    ::kill(waiter, SIGINT);
    EXPECT_EQ(ReadStep(second.ends[0]), 'i');
    Reap(waiter);
    Reap(holder);
}

TEST(ChangeLockPlace, NoPlaceForTheStoreMeansNoLock)
{
    ::setenv("VEK_FIREWALL_STORE", "/proc/vek-no-such-folder/rules.db", 1);
    ChangeLock lock;
    EXPECT_EQ(TakeChangeLock(lock, [] {}), ChangeLockResult::Unavailable);
    EXPECT_FALSE(lock);
    ::unsetenv("VEK_FIREWALL_STORE");
}

}  // namespace
