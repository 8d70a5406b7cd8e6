#pragma once
// Owners for COM references, automation strings, variants and the apartment,
// for the tool and the simulated firewall alike. Each gives back what it holds
// exactly once, so no other code calls Release, SysFreeString, VariantClear
// or CoUninitialize. They report nothing and throw nothing: the tool's calls
// that report a failure and throw are in firewall/ComCalls.h.

#include <string_view>

#include "platform/Com.h"
#include "platform/Owner.h"

template <class T>
void ReleaseReference(T* object) noexcept
{
    object->Release();
}

// A COM reference.
template <class T>
class ComPtr : public Owner<T*, decltype(&ReleaseReference<T>), ReleaseReference<T>> {
public:
    using Owner<T*, decltype(&ReleaseReference<T>), ReleaseReference<T>>::Owner;

    // The object's interface U in out (empty when refused); gives the call's result.
    template <class U>
    HRESULT queryTo(ComPtr<U>& out) const
    {
        return this->get()->QueryInterface(IidOf<U>(), out.put_void());
    }
};

using Bstr = Owner<BSTR, decltype(&SysFreeString), SysFreeString>;

// The whole text of an automation string, embedded NULs included; a null
// BSTR is the empty text, as in COM.
inline std::wstring_view TextOf(BSTR text) noexcept
{
    return text == nullptr ? std::wstring_view() : std::wstring_view(text, SysStringLen(text));
}

using Variant = StructOwner<VARIANT, decltype(&VariantClear), VariantClear, decltype(&VariantInit), VariantInit>;

// COM on this thread. The owner holds whether CoInitializeEx succeeded and
// calls CoUninitialize only then.
inline void EndApartment(bool) noexcept { CoUninitialize(); }
using ComApartment = Owner<bool, decltype(&EndApartment), EndApartment>;

// Starts COM on this thread, giving CoInitializeEx's result in result; the
// owner is empty when it failed.
inline ComApartment StartApartment(DWORD mode, HRESULT& result) noexcept
{
    result = CoInitializeEx(nullptr, mode);
    return ComApartment(SUCCEEDED(result));
}
