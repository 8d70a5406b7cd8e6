#include "support/CodePage936.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/linux/console/Iconv.h"

namespace {

// The stand-in console's own converter serves here too; one that cannot be
// opened is the test machine's fault, not the program's.
class Converter : public Iconv {
public:
    Converter(const char* to, const char* from) : Iconv(to, from)
    {
        if (!valid()) throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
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
