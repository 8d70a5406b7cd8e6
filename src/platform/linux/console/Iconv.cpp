#include "platform/linux/console/Iconv.h"

#include <cerrno>

bool Iconv::Convert(std::string_view& input, std::string& output)
{
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char buffer[4096];
    for (;;) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(handle_.get(), &in, &inLeft, &out, &outLeft);
        const int error = errno;
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        input = std::string_view(in, inLeft);
        if (result != static_cast<std::size_t>(-1)) return true;
        if (error == E2BIG) continue;
        return error != EILSEQ;  // EINVAL: an incomplete sequence is left at the end
    }
}

Iconv::Stop Iconv::ConvertInto(std::string_view& input, char*& out, std::size_t& room) noexcept
{
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    const std::size_t result = iconv(handle_.get(), &in, &inLeft, &out, &room);
    const int error = errno;
    input = std::string_view(in, inLeft);
    if (result != static_cast<std::size_t>(-1)) return Stop::Done;
    if (error == E2BIG) return Stop::Full;
    return error == EINVAL ? Stop::Incomplete : Stop::Invalid;
}
