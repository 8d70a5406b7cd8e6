#pragma once
// Swaps a standard stream's buffer for the life of the object, to feed
// std::cin or collect std::cout inside a test.
#include <ios>
#include <sstream>
#include <string>

class StreamSwap {
public:
    StreamSwap(std::ios& stream, std::streambuf* buffer) : stream_(stream), saved_(stream.rdbuf(buffer)) {}
    ~StreamSwap()
    {
        stream_.rdbuf(saved_);
        stream_.clear();
    }
    StreamSwap(const StreamSwap&) = delete;
    StreamSwap& operator=(const StreamSwap&) = delete;

private:
    std::ios& stream_;
    std::streambuf* saved_;
};
