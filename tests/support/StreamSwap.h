#pragma once
// Swaps a standard stream's buffer for the life of the object, to feed
// std::cin or collect std::cout (or std::wcout) inside a test.
#include <ios>
#include <sstream>
#include <string>

template <class Char>
class BasicStreamSwap {
public:
    BasicStreamSwap(std::basic_ios<Char>& stream, std::basic_streambuf<Char>* buffer)
        : stream_(stream), saved_(stream.rdbuf(buffer))
    {
    }
    ~BasicStreamSwap()
    {
        stream_.rdbuf(saved_);
        stream_.clear();
    }
    BasicStreamSwap(const BasicStreamSwap&) = delete;
    BasicStreamSwap& operator=(const BasicStreamSwap&) = delete;

private:
    std::basic_ios<Char>& stream_;
    std::basic_streambuf<Char>* saved_;
};

using StreamSwap = BasicStreamSwap<char>;
using WideStreamSwap = BasicStreamSwap<wchar_t>;
