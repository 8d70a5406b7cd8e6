#pragma once
// Code page 936, the bytes the program writes, and UTF-8, the text case files
// hold. The tests convert with iconv themselves rather than through the
// program's own conversions, so that the two cannot agree on a mistake.
#include <string>
#include <string_view>

// The code page 936 bytes of UTF-8 text. Throws std::runtime_error naming
// the first character that is not UTF-8 or that code page 936 cannot hold.
std::string Utf8ToCodePage936(std::string_view utf8);

// UTF-8 text for code page 936 bytes, for people to read: a byte that does
// not start a code page 936 character is shown as \xHH.
std::string CodePage936ToUtf8(std::string_view bytes);
