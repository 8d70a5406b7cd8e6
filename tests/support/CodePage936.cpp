#include "support/CodePage936.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from))
    {
        if (handle_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~Converter() { iconv_close(handle_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much of input as it can, appending to output; input is left
    // at the first sequence that could not be converted (empty when all was).
    void Convert(std::string_view& input, std::string& output)
    {
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        for (;;) {
            char buffer[4096];
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = iconv(handle_, &in, &inLeft, &out, &outLeft);
            const int error = errno;
            output.append(buffer, static_cast<std::size_t>(out - buffer));
            input = std::string_view(in, inLeft);
            if (result != static_cast<std::size_t>(-1) || error != E2BIG) return;
        }
    }

private:
    iconv_t handle_;
};

std::string Hex(unsigned char byte)
{
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    return text;
}

}  // namespace

std::string Utf8ToCodePage936(std::string_view utf8)
{
    Converter converter("GBK", "UTF-8");
    std::string bytes;
    std::string_view rest = utf8;
    converter.Convert(rest, bytes);
    if (!rest.empty()) {
        const std::size_t at = utf8.size() - rest.size();
        const std::size_t lineStart = utf8.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t from = lineStart == std::string_view::npos || at == 0 ? 0 : lineStart + 1;
        throw std::runtime_error("not convertible to code page 936 at byte " + std::to_string(at) + ", in the line: " +
                                 std::string(utf8.substr(from, utf8.find('\n', at) - from)));
    }
    return bytes;
}

std::string CodePage936ToUtf8(std::string_view bytes)
{
    Converter converter("UTF-8", "GBK");
    std::string text;
    while (!bytes.empty()) {
        converter.Convert(bytes, text);
        if (bytes.empty()) break;
        text += Hex(static_cast<unsigned char>(bytes.front()));
        bytes.remove_prefix(1);
    }
    return text;
}
