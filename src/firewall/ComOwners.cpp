#include "firewall/ComOwners.h"

Bstr MakeBstr(std::wstring_view text)
{
    BSTR made = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (made == nullptr) ReportAndThrow("SysAllocString", E_OUTOFMEMORY);
    return Bstr(made);
}

Bstr AllocateBstr(std::size_t length)
{
    constexpr std::size_t Longest = (std::size_t{1} << 31) - 1;
    BSTR made = length <= Longest ? SysAllocStringLen(nullptr, static_cast<UINT>(length)) : nullptr;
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
