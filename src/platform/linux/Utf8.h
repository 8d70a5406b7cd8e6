#pragma once
// UTF-8, the store's text encoding, to and from wide text (UTF-32 on Linux).

#include <string>
#include <string_view>

// A wide character that is not a Unicode scalar value (a surrogate, or above
// U+10FFFF) is written as U+FFFD.
std::string ToUtf8(std::wstring_view text);

// Each maximal ill-formed subsequence becomes one U+FFFD, as the Unicode
// standard recommends, so text put in the store by other programs still reads.
std::wstring FromUtf8(std::string_view text);
// The same into out, in the room it has already.
void AssignFromUtf8(std::string_view text, std::wstring& out);
