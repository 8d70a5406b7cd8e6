#pragma once
// Automation strings as the stand-in's own objects make them: counted as
// alive like any BSTR, but not as calls of the program (fault injection
// ignores them).

#include <string_view>

#include <ComApi.h>

// A BSTR holding the whole of text, embedded NULs included; nullptr when
// memory is exhausted.
BSTR AllocateStandInString(std::wstring_view text) noexcept;

// The whole text of a BSTR; a null BSTR is the empty text, as in COM.
std::wstring_view BstrText(BSTR text) noexcept;
