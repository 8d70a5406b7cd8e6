#pragma once
// The stream buffer that takes std::cout's and std::cerr's bytes to their
// file descriptors.

#include <cstddef>
#include <memory>
#include <streambuf>

// Bytes wait in a buffer of the given size, made with the object, and go to
// the descriptor when it is full and at each flush, a flushed line in one
// write when it fits. A write that a signal cuts short (EINTR, or fewer bytes
// than asked) goes on with what is left: a request to stop never loses a line
// nor leaves the stream failed, although the signal handlers are installed
// without SA_RESTART. Any other failure of write fails that flush and drops
// what waited, as the C library's streams do.
class DescriptorOutput : public std::streambuf {
public:
    DescriptorOutput(int descriptor, std::size_t size);

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool WriteWaiting();

    int descriptor_;
    std::unique_ptr<char[]> buffer_;
    std::size_t size_;
};
