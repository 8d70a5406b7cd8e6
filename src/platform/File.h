#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/Owner.h"

// Why a file could not be opened, or read.
enum class OpenFailure {
    None,            // it is open
    Missing,         // no such file, or no such folder on the way to it
    InUse,           // another program holds it in a way that keeps readers out
    NoPermission,    // the user may not read it
    NotRegularFile,  // a folder, a pipe, a device
    Other,           // SystemError() says which
};

// Why a read of an open file failed; reason None when it did not.
struct ReadFailure {
    OpenFailure reason = OpenFailure::None;
    int systemError = 0;  // errno, or GetLastError() on Windows

    bool failed() const noexcept { return reason != OpenFailure::None; }
};

// What one read gave: count bytes, or a failure. A count of 0 without a
// failure is the end of the file, and only that is.
struct FileRead {
    std::size_t count = 0;
    ReadFailure failure;
};

// A file's size and the time it was last written, to tell whether it changed
// while it was read; and which file it is and when anything of it last
// changed, to tell whether a name still names the same unchanged file.
// failure says why they could not be found.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // in the system's own units
    ReadFailure failure;
    std::uint64_t volume = 0;   // the device, or the volume's serial number on Windows
    std::uint64_t index = 0;    // the inode, or the file index on Windows
    std::int64_t changed = 0;   // the last change of the content or the metadata, which no program can set back

    // The same size and last write time.
    bool SameAs(const FileStamp& other) const noexcept { return size == other.size && modified == other.modified; }
    // The same file, unchanged: the stamps of two opens of a name agree in
    // all of this only when nothing wrote, replaced or touched the file in
    // between (to within the file system's clock).
    bool SameFileAs(const FileStamp& other) const noexcept
    {
        return !failure.failed() && !other.failure.failed() && SameAs(other) && volume == other.volume &&
               index == other.index && changed == other.changed;
    }
};

// Gives back a descriptor (a handle on Windows) of ReadOnlyFile.
void CloseFileHandle(std::intptr_t handle) noexcept;
using FileHandle = Owner<std::intptr_t, decltype(&CloseFileHandle), CloseFileHandle, EmptyIs<std::intptr_t{-1}>>;

// A file opened for reading only, and only when it is a regular file: a
// folder, a pipe or a device is not opened, and trying never waits (a pipe
// without a writer does not block the open). Other programs may read, rename
// or remove the file meanwhile. On Windows no program may write it while it
// is open: a file another program holds open for writing is not opened
// (InUse). Elsewhere a writer cannot be kept out: Stamp() tells whether one
// wrote. Closed when the object ends.
//
// Reads go through the test seam of platform/ReadFaults.h, which can make a
// read fail, never one succeed.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path& name) noexcept;

    bool IsOpen() const noexcept { return static_cast<bool>(handle_); }
    // Why the file is not open (None when it is), and the system's error
    // number for it (errno, or GetLastError() on Windows; 0 when none).
    OpenFailure Failure() const noexcept { return failure_; }
    int SystemError() const noexcept { return systemError_; }

    // Reads up to size bytes into buffer from where the last Read ended (the
    // start, at first); a count of 0 at the end of the file.
    FileRead Read(char* buffer, std::size_t size) noexcept;

    // Reads up to size bytes at offset into buffer; a count of 0 at or past
    // the end of the file. Threads may read at once.
    FileRead ReadAt(std::uint64_t offset, char* buffer, std::size_t size) const noexcept;

    // The file's size and last write time at this moment.
    FileStamp Stamp() const noexcept;

    // The file's size at this moment (it may change); 0 when unknown.
    std::uint64_t Size() const noexcept;

    // The same open file for another thread to ReadAt with, where the
    // reads of one handle take turns (on Windows, those of a handle opened
    // for synchronous reading do). Not open where they do not, or when the
    // system refuses it: then this one serves all the same.
    ReadOnlyFile ForAnotherThread() const noexcept;

private:
    ReadOnlyFile() noexcept = default;

    FileHandle handle_;  // -1, neither a descriptor nor a handle, when closed
    std::uint64_t position_ = 0;  // where the next Read reads
    OpenFailure failure_ = OpenFailure::None;
    int systemError_ = 0;
};

// A file's name as text for the console: as Windows names it, or, elsewhere,
// its bytes read as UTF-8 (an ill-formed byte becomes U+FFFD).
std::wstring FileNameText(const std::filesystem::path& name);
