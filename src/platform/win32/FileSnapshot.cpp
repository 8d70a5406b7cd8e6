#include "platform/FileSnapshot.h"

#include <utility>

// Windows keeps a file that is mapped from being shortened or replaced, so a
// mapping held while the tool waits for answers would stop an editor from
// saving ip.txt, and writes in place would still show through it. The text is
// read into memory instead: no snapshot is ever made here.

FileSnapshot::FileSnapshot(const ReadOnlyFile&, std::uint64_t) noexcept {}

FileSnapshot::~FileSnapshot() { Release(); }

FileSnapshot::FileSnapshot(FileSnapshot&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      record_(std::exchange(other.record_, -1))
{
}

FileSnapshot& FileSnapshot::operator=(FileSnapshot&& other) noexcept
{
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    record_ = std::exchange(other.record_, -1);
    return *this;
}

void FileSnapshot::Shrink(std::size_t) noexcept {}

void FileSnapshot::Release() noexcept {}
