#pragma once
#include <string>

// The narrow text as UTF-16 (wide text), decoded with the active ANSI code
// page. The whole text is converted: a NUL byte does not end it, so nothing of
// an entry is lost on the way to the firewall.
std::wstring ToWideString(const std::string& text);
