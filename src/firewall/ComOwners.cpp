#include "firewall/ComOwners.h"

Bstr MakeBstr(std::wstring_view text)
{
    BSTR made = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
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
