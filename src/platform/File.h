#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/Owner.h"

// Why a file could not be opened.
enum class OpenFailure {
    None,            // it is open
    Missing,         // no such file, or no such folder on the way to it
    InUse,           // another program holds it in a way that keeps readers out
    NoPermission,    // the user may not read it
    NotRegularFile,  // a folder, a pipe, a device
    Other,           // SystemError() says which
};

// Gives back a descriptor (a handle on Windows) of ReadOnlyFile.
void CloseFileHandle(std::intptr_t handle) noexcept;
using FileHandle = Owner<std::intptr_t, decltype(&CloseFileHandle), CloseFileHandle, EmptyIs<std::intptr_t{-1}>>;

// A file opened for reading only, and only when it is a regular file: a
// folder, a pipe or a device is not opened, and trying never waits (a pipe
// without a writer does not block the open). Other programs may read, write,
// rename or remove the file meanwhile. Closed when the object ends.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path& name) noexcept;

    bool IsOpen() const noexcept { return static_cast<bool>(handle_); }
    // Why the file is not open (None when it is), and the system's error
    // number for it (errno, or GetLastError() on Windows; 0 when none).
    OpenFailure Failure() const noexcept { return failure_; }
    int SystemError() const noexcept { return systemError_; }

    // Reads up to size bytes into buffer; returns how many, 0 at the end of the
    // file or at a read error.
    std::size_t Read(char* buffer, std::size_t size) noexcept;

    // Reads up to size bytes at offset into buffer; returns how many, 0 at or
    // past the end of the file or at a read error. Threads may read at once.
    // On Windows it moves the position that Read goes on from: a reader uses
    // one or the other after the first bytes.
    std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) const noexcept;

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
    OpenFailure failure_ = OpenFailure::None;
    int systemError_ = 0;
};

// A file's name as text for the console: as Windows names it, or, elsewhere,
// its bytes read as UTF-8 (an ill-formed byte becomes U+FFFD).
std::wstring FileNameText(const std::filesystem::path& name);
