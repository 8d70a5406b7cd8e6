#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <limits>

#include "platform/ReadFaults.h"
#include "platform/linux/Utf8.h"

namespace {

OpenFailure FailureOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: return OpenFailure::Missing;
    case EACCES:
    case EPERM: return OpenFailure::NoPermission;
    // A write lease held by another program refuses a non-blocking open.
    case EWOULDBLOCK:
    case ETXTBSY:
    case EBUSY: return OpenFailure::InUse;
    case ENXIO:
    case ENODEV: return OpenFailure::NotRegularFile;
    default: return OpenFailure::Other;
    }
}

FileRead Failed(int error) noexcept
{
    const OpenFailure reason = FailureOf(error);
    // A read error never reads as a missing or odd file.
    return {0, {reason == OpenFailure::Missing || reason == OpenFailure::NotRegularFile ? OpenFailure::Other : reason, error}};
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& name) noexcept
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the type
    // is then checked on the descriptor itself, so a file swapped in between
    // is never the one read. Reads of a regular file ignore the flag. (It
    // also makes another program's write lease refuse the open rather than
    // wait for the lease to be broken: that file cannot be opened now.)
    // There are no mandatory share modes here: nothing keeps a writer out
    // while the file is read, as Windows' share modes do, so a reader
    // compares the file's Stamp() before and after instead.
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        systemError_ = errno;
        failure_ = FailureOf(systemError_);
        return;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        systemError_ = errno;
        failure_ = OpenFailure::Other;
    } else if (!S_ISREG(status.st_mode)) {
        failure_ = OpenFailure::NotRegularFile;
    }
    if (failure_ != OpenFailure::None) {
        close(fd);
        return;
    }
    handle_.reset(fd);
}

void CloseFileHandle(std::intptr_t handle) noexcept { close(static_cast<int>(handle)); }

FileRead ReadOnlyFile::Read(char* buffer, std::size_t size) noexcept
{
    const FileRead got = ReadAt(position_, buffer, size);
    position_ += got.count;
    return got;
}

FileRead ReadOnlyFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) const noexcept
{
    if (!IsOpen()) return Failed(EBADF);
    // No byte is that far: the end of any file.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return {};
    if (size > SSIZE_MAX) size = SSIZE_MAX;
    CallBeforeRead(offset);
    ssize_t got;
    do
        got = pread(static_cast<int>(handle_.get()), buffer, size, static_cast<off_t>(offset));
    while (got < 0 && errno == EINTR);
    if (got < 0) return Failed(errno);
    const ReadCut cut = ReadFaultIn(offset, static_cast<std::size_t>(got));
    if (cut.error != 0) return Failed(cut.error);
    return {cut.count, {}};
}

FileStamp ReadOnlyFile::Stamp() const noexcept
{
    struct stat status {};
    if (!IsOpen()) return {0, 0, Failed(EBADF).failure};
    if (fstat(static_cast<int>(handle_.get()), &status) != 0) return {0, 0, Failed(errno).failure};
    const std::int64_t modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    return {static_cast<std::uint64_t>(status.st_size), modified, {}};
}

std::uint64_t ReadOnlyFile::Size() const noexcept
{
    struct stat status {};
    if (!IsOpen() || fstat(static_cast<int>(handle_.get()), &status) != 0 || status.st_size < 0) return 0;
    return static_cast<std::uint64_t>(status.st_size);
}

// pread on one descriptor never waits for another thread's.
ReadOnlyFile ReadOnlyFile::ForAnotherThread() const noexcept { return ReadOnlyFile(); }

std::wstring FileNameText(const std::filesystem::path& name) { return FromUtf8(name.native()); }
