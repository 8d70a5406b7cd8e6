#include "firewall/ComOwners.h"

#include "firewall/FirewallException.h"

Bstr MakeBstr(std::wstring_view text)
{
    BSTR made = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (made == nullptr) ReportAndThrow("SysAllocString", E_OUTOFMEMORY);
    return Bstr(made);
}
