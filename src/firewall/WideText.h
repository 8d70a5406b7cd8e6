#pragma once
#include <string>

#include "firewall/ComOwners.h"

// The narrow text as UTF-16 (wide text), decoded with the active ANSI code
// page. The whole text is converted: a NUL byte does not end it, so nothing of
// an entry is lost on the way to the firewall.
std::wstring ToWideString(const std::string& text);

// An automation string holding the whole of text. When it cannot be made
// (memory exhausted), reports "SysAllocString失败: " with E_OUTOFMEMORY and
// throws FirewallException.
Bstr MakeBstr(const std::wstring& text);
