#include "platform/ChangeLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/Interruption.h"
#include "platform/linux/standin/SqliteStore.h"

namespace {

// How often a waiting run looks again; between looks it sees a request to stop.
constexpr useconds_t PollMicroseconds = 50000;

// The folders on the way to the lock file, as the store makes them (0700).
void MakeParentFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

}  // namespace

void ChangeLock::Release() noexcept
{
    // Closing the descriptor frees the flock lock held through it.
    if (handle_ != NoHandle) ::close(static_cast<int>(handle_));
    handle_ = NoHandle;
}

ChangeLockResult TakeChangeLock(ChangeLock& lock, const std::function<void()>& waiting, LockedChanges changes)
{
    lock = ChangeLock();
    const RuleStoreLocation store = FindRuleStore();
    if (store.path.empty()) return ChangeLockResult::Unavailable;
    // A run that only removes makes nothing where there is no store: it has
    // nothing to remove. (A first add starting beside it makes the lock file
    // before the store; the removals then see no store or its rules as they
    // come, as without the lock.)
    struct stat existing {};
    if (changes == LockedChanges::RemovalsOnly && ::lstat(store.path.c_str(), &existing) != 0 && errno == ENOENT)
        return ChangeLockResult::Unavailable;
    // Beside the store, so that the runs that share a store share the lock.
    // Never through a link: the file is opened for writing, often by root.
    const std::string path = store.path + ".lock";
    MakeParentFolders(path);
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) return ChangeLockResult::Unavailable;
    ChangeLock opened(descriptor);
    // Polled rather than blocking in flock, so a request to stop is seen
    // whether or not the signal interrupts the call.
    for (bool told = false;;) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) break;
        if (errno != EWOULDBLOCK && errno != EINTR) return ChangeLockResult::Unavailable;
        if (InterruptionRequested()) return ChangeLockResult::Interrupted;
        if (!told) {
            waiting();
            told = true;
        }
        ::usleep(PollMicroseconds);
    }
    lock = std::move(opened);
    return ChangeLockResult::Taken;
}
