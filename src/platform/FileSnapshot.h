#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/File.h"

// The first bytes of an open file, held without copying them, where the
// platform can promise that they stay as they were when the snapshot was
// taken, whatever later happens to the file (another program rewriting,
// shortening or replacing it). Empty where it cannot: the caller then reads
// the file into memory itself. A snapshot does not keep the file from being
// changed, renamed or removed.
class FileSnapshot {
public:
    FileSnapshot() noexcept = default;
    // The first `size` bytes of file (its size now, say).
    FileSnapshot(const ReadOnlyFile& file, std::uint64_t size) noexcept;
    ~FileSnapshot();
    FileSnapshot(FileSnapshot&& other) noexcept;
    FileSnapshot& operator=(FileSnapshot&& other) noexcept;

    bool empty() const noexcept { return data_ == nullptr; }
    const char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

    // Gives up all but the first `size` bytes.
    void Shrink(std::size_t size) noexcept;

private:
    void Release() noexcept;

    const char* data_ = nullptr;
    std::size_t size_ = 0;
    int record_ = -1;  // the platform's record of the snapshot
};
