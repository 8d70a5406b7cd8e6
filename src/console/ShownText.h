#pragma once
#include <string>
#include <string_view>

// Text that comes from outside the tool (another program's rule name, a
// folder's name) as the console shows it: each control character
// (U+0000-U+001F, U+007F-U+009F) becomes '?'. Raw, an escape sequence in it
// would be obeyed by the terminal and a line feed could forge a line of ours.
std::wstring ShownText(std::wstring_view text);
