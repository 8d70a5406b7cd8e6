#include "firewall/ComCalls.h"

#include "firewall/FirewallException.h"
#include "platform/AnsiText.h"

Bstr MakeBstr(std::wstring_view text)
{
    // The string's length in bytes is 32 bits: a longer text would be cut.
    if (text.size() > MostConvertedText) throw TextTooLong();
    BSTR made = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (made == nullptr) ReportAndThrow("SysAllocString", E_OUTOFMEMORY);
    return Bstr(made);
}

Bstr AllocateBstr(std::size_t length)
{
    if (length > MostConvertedText) throw TextTooLong();
    BSTR made = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (made == nullptr) ReportAndThrow("SysAllocString", E_OUTOFMEMORY);
    return Bstr(made);
}

ComApartment StartApartment(DWORD mode)
{
    HRESULT result = S_OK;
    ComApartment apartment = StartApartment(mode, result);
    ThrowIfFailed(result, "CoInitializeEx");
    return apartment;
}
