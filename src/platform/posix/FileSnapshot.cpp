#include "platform/FileSnapshot.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

// A snapshot is the file mapped privately and kept unchanged by a read lease:
// before another program may open the file for writing or shorten it, the
// kernel signals the lease holder and holds that program back (for up to
// /proc/sys/fs/lease-break-time seconds). On that signal the mapped bytes are
// copied to memory of our own, the copy is put where the mapping was, and the
// lease is let go. Without the lease, a shortened file would end the program
// with SIGBUS at the next read of a mapped byte past its new end. A file that
// cannot be leased (another user's, on a file system without leases, open for
// writing elsewhere) gets no snapshot.
//
// The signal handler reads the records, so they are changed only with the
// signal blocked. The program has one thread, which receives the signal.

namespace {

constexpr int LeaseSignal = SIGIO;

enum RecordState : sig_atomic_t { Free = 0, Leased, Copied };

struct Record {
    volatile sig_atomic_t state;
    int fd;             // the descriptor that holds the lease
    char* data;
    std::size_t length;  // what is mapped, in whole pages
};

constexpr int Records = 8;
Record records[Records];  // zero: every record Free

class LeaseSignalBlocked {
public:
    LeaseSignalBlocked() noexcept
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, LeaseSignal);
        pthread_sigmask(SIG_BLOCK, &set, &saved_);
    }
    ~LeaseSignalBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    LeaseSignalBlocked(const LeaseSignalBlocked&) = delete;
    LeaseSignalBlocked& operator=(const LeaseSignalBlocked&) = delete;

private:
    sigset_t saved_;
};

std::size_t WholePages(std::uint64_t size)
{
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    return static_cast<std::size_t>((size + page - 1) / page * page);
}

// Puts a copy of the record's bytes where they are mapped. Without memory for
// the copy they cannot be kept.
void CopyInPlace(const Record& record)
{
    void* copy = mmap(nullptr, record.length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (copy == MAP_FAILED) return;
    std::memcpy(copy, record.data, record.length);
    mprotect(copy, record.length, PROT_READ);
    if (mremap(copy, record.length, record.length, MREMAP_MAYMOVE | MREMAP_FIXED, record.data) == MAP_FAILED)
        munmap(copy, record.length);
}

void OnLeaseBreak(int, siginfo_t* info, void*)
{
    const int saved = errno;
    for (Record& record : records) {
        if (record.state != Leased || record.fd != info->si_fd) continue;
        CopyInPlace(record);
        // Let go even when the copy failed, rather than hold the other
        // program back until the kernel breaks the lease itself.
        fcntl(record.fd, F_SETLEASE, F_UNLCK);
        record.state = Copied;
    }
    errno = saved;
}

bool HandlerInstalled()
{
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = OnLeaseBreak;
        action.sa_flags = SA_SIGINFO | SA_RESTART;  // a read of the console goes on after the copy
        sigemptyset(&action.sa_mask);
        if (sigaction(LeaseSignal, &action, nullptr) != 0) return false;
        // A mask inherited from the parent must not keep the signal away.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, LeaseSignal);
        return pthread_sigmask(SIG_UNBLOCK, &set, nullptr) == 0;
    }();
    return installed;
}

}  // namespace

FileSnapshot::FileSnapshot(const ReadOnlyFile& file, std::uint64_t size) noexcept
{
    if (!file.IsOpen() || size == 0 || size > SIZE_MAX / 2 || !HandlerInstalled()) return;
    LeaseSignalBlocked blocked;
    const auto free = std::find_if(std::begin(records), std::end(records),
                                   [](const Record& record) { return record.state == Free; });
    if (free == std::end(records)) return;
    // A descriptor of its own: the lease lasts while it is open, after the
    // file's own has been closed.
    const int fd = fcntl(static_cast<int>(file.handle_), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return;
    // The lease comes first, and the size is taken again under it: before
    // it, the file may have been shortened.
    struct stat status {};
    if (fcntl(fd, F_SETSIG, LeaseSignal) != 0 || fcntl(fd, F_SETLEASE, F_RDLCK) != 0 || fstat(fd, &status) != 0) {
        close(fd);
        return;
    }
    size = std::min(size, static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0)));
    void* data = size == 0 ? MAP_FAILED : mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        close(fd);
        return;
    }
    free->fd = fd;
    free->data = static_cast<char*>(data);
    free->length = WholePages(size);
    free->state = Leased;
    data_ = static_cast<const char*>(data);
    size_ = static_cast<std::size_t>(size);
    record_ = static_cast<int>(free - std::begin(records));
}

FileSnapshot::~FileSnapshot() { Release(); }

FileSnapshot::FileSnapshot(FileSnapshot&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      record_(std::exchange(other.record_, -1))
{
}

FileSnapshot& FileSnapshot::operator=(FileSnapshot&& other) noexcept
{
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        record_ = std::exchange(other.record_, -1);
    }
    return *this;
}

void FileSnapshot::Shrink(std::size_t size) noexcept
{
    if (record_ < 0 || size >= size_) return;
    if (size == 0) {
        Release();
        return;
    }
    Record& record = records[record_];
    const std::size_t length = WholePages(size);
    LeaseSignalBlocked blocked;
    if (length < record.length) {
        munmap(record.data + length, record.length - length);
        record.length = length;
    }
    size_ = size;
}

void FileSnapshot::Release() noexcept
{
    if (record_ < 0) return;
    Record& record = records[record_];
    {
        LeaseSignalBlocked blocked;
        if (record.state == Leased) fcntl(record.fd, F_SETLEASE, F_UNLCK);
        close(record.fd);
        munmap(record.data, record.length);
        record.state = Free;
    }
    data_ = nullptr;
    size_ = 0;
    record_ = -1;
}
