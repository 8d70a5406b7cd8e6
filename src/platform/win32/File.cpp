#include "platform/File.h"

#include <WindowsBase.h>

#include "platform/ReadFaults.h"

namespace {

HANDLE HandleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// A file on a disk, not a folder: GetFileType calls a console, a printer port
// or the NUL device FILE_TYPE_CHAR and a pipe FILE_TYPE_PIPE.
bool IsRegularFile(HANDLE file)
{
    if (GetFileType(file) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information)) return false;
    return (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

OpenFailure FailureOf(const std::filesystem::path& name, DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return OpenFailure::Missing;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return OpenFailure::InUse;
    case ERROR_ACCESS_DENIED: {
        // A folder opened as a file is refused as access denied too.
        const DWORD attributes = GetFileAttributesW(name.c_str());
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        return folder ? OpenFailure::NotRegularFile : OpenFailure::NoPermission;
    }
    default: return OpenFailure::Other;
    }
}

// A read error's reason: a byte-range lock of another program is the file in
// use, an antivirus' or a cloud-file provider's refusal no permission.
FileRead Failed(DWORD error) noexcept
{
    OpenFailure reason = OpenFailure::Other;
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION) reason = OpenFailure::InUse;
    if (error == ERROR_ACCESS_DENIED) reason = OpenFailure::NoPermission;
    return {0, {reason, static_cast<int>(error)}};
}

// Readers share the file with other readers, and let it be renamed or
// removed (the open handle keeps reading what it opened), but keep every
// writer out: a file still being written (a download, a save in progress)
// is not read half, and one another program holds open for writing is
// refused as in use.
constexpr DWORD ReadersShare = FILE_SHARE_READ | FILE_SHARE_DELETE;

}  // namespace

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& name) noexcept
{
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open at all; the
    // type is checked on the handle itself, so a file swapped in between is
    // never the one read.
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, ReadersShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        systemError_ = static_cast<int>(GetLastError());
        failure_ = FailureOf(name, static_cast<DWORD>(systemError_));
        return;
    }
    if (!IsRegularFile(file)) {
        failure_ = OpenFailure::NotRegularFile;
        CloseHandle(file);
        return;
    }
    handle_.reset(reinterpret_cast<std::intptr_t>(file));
}

void CloseFileHandle(std::intptr_t handle) noexcept { CloseHandle(HandleOf(handle)); }

FileRead ReadOnlyFile::Read(char* buffer, std::size_t size) noexcept
{
    const FileRead got = ReadAt(position_, buffer, size);
    position_ += got.count;
    return got;
}

FileRead ReadOnlyFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t size) const noexcept
{
    if (!IsOpen()) return Failed(ERROR_INVALID_HANDLE);
    constexpr std::size_t Most = 1u << 30;  // ReadFile takes a 32-bit count
    // On a handle opened for synchronous reading this is a read at that
    // offset (which also moves the handle's position).
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    CallBeforeRead(offset);
    DWORD got = 0;
    if (!ReadFile(HandleOf(handle_.get()), buffer, static_cast<DWORD>(size < Most ? size : Most), &got, &at)) {
        // At or past the end a read at an offset fails with ERROR_HANDLE_EOF:
        // that, like a read of no bytes, is the end; any other error is not.
        const DWORD error = GetLastError();
        return error == ERROR_HANDLE_EOF ? FileRead{} : Failed(error);
    }
    // The seam of ReadFaults.h lives here, in the program's own body: it can
    // only shorten a read that worked or turn it into a failure.
    const ReadCut cut = ReadFaultIn(offset, got);
    if (cut.error != 0) return Failed(static_cast<DWORD>(cut.error));
    return {cut.count, {}};
}

FileStamp ReadOnlyFile::Stamp() const noexcept
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!IsOpen()) return {0, 0, Failed(ERROR_INVALID_HANDLE).failure};
    if (!GetFileInformationByHandle(HandleOf(handle_.get()), &information)) return {0, 0, Failed(GetLastError()).failure};
    const std::uint64_t size = std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow;
    const std::int64_t modified = static_cast<std::int64_t>(std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32 |
                                                            information.ftLastWriteTime.dwLowDateTime);
    // The change time, which SetFileTime cannot set back; 0 where the file
    // system keeps none.
    FILE_BASIC_INFO basic{};
    const std::int64_t changed =
        GetFileInformationByHandleEx(HandleOf(handle_.get()), FileBasicInfo, &basic, sizeof basic) ? basic.ChangeTime.QuadPart : 0;
    return {size,
            modified,
            {},
            information.dwVolumeSerialNumber,
            std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow,
            changed};
}

std::uint64_t ReadOnlyFile::Size() const noexcept
{
    LARGE_INTEGER size{};
    if (!IsOpen() || !GetFileSizeEx(HandleOf(handle_.get()), &size) || size.QuadPart < 0) return 0;
    return static_cast<std::uint64_t>(size.QuadPart);
}

ReadOnlyFile ReadOnlyFile::ForAnotherThread() const noexcept
{
    ReadOnlyFile other;
    if (!IsOpen()) return other;
    const HANDLE file = ReOpenFile(HandleOf(handle_.get()), GENERIC_READ, ReadersShare, FILE_FLAG_SEQUENTIAL_SCAN);
    if (file != INVALID_HANDLE_VALUE) other.handle_.reset(reinterpret_cast<std::intptr_t>(file));
    return other;
}

std::wstring FileNameText(const std::filesystem::path& name) { return name.native(); }
