#pragma once
// The tool's COM calls that report a failure (firewall/Reporter.h) and throw
// FirewallException, over the owners of platform/ComOwners.h.

#include <cstddef>
#include <string>
#include <string_view>

#include "firewall/FirewallException.h"
#include "platform/Com.h"
#include "platform/ComOwners.h"

// The object's interface U. A refusal is reported as
// "QueryInterface失败: <code>" and throws FirewallException.
template <class U, class T>
ComPtr<U> QueryOwned(T* object)
{
    ComPtr<U> queried;
    ThrowIfFailed(object->QueryInterface(IidOf<U>(), queried.put_void()), "QueryInterface");
    return queried;
}

// The text a getter gives back (getter(BSTR*) makes the call). A failure is
// reported as "<call>失败: <code>" and throws FirewallException.
template <class Getter>
std::wstring ReadText(Getter getter, const char* call)
{
    Bstr text;
    ThrowIfFailed(getter(text.put()), call);
    return std::wstring(TextOf(text.get()));
}

// An automation string holding the whole of text, embedded NULs included. When
// it cannot be made (memory exhausted), reports "SysAllocString失败: " with
// E_OUTOFMEMORY and throws FirewallException. Throws TextTooLong
// (platform/AnsiText.h) beyond MostConvertedText characters.
Bstr MakeBstr(std::wstring_view text);

// An automation string of `length` characters, for the caller to fill in
// place. Memory running out is reported as for MakeBstr; beyond
// MostConvertedText characters it throws TextTooLong, never cutting.
Bstr AllocateBstr(std::size_t length);

// Starts COM on this thread; a failure is reported as "CoInitializeEx失败:
// <code>" and throws FirewallException.
ComApartment StartApartment(DWORD mode);
