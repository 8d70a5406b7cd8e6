/*
 * Decodes narrow text to wide text and copies wide text into owned automation strings.
 */
#include "firewall/WideText.h"

#include "frontend/FirewallException.h"
#include "platform/AnsiText.h"

std::wstring ToWideString(const std::string& text) { return DecodeAnsi(text); }

Bstr MakeBstr(const std::wstring& text)
{
    // The length is passed explicitly, so embedded NULs are kept.
    BSTR made = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (made == nullptr) ReportAndThrow("SysAllocString", E_OUTOFMEMORY);
    return Bstr(made);
}
