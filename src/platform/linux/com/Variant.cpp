#include <ComApi.h>

namespace {
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008);
}

void VariantInit(VARIANT* variant)
{
    if (variant != nullptr) variant->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* variant)
{
    if (variant == nullptr) return E_INVALIDARG;
    switch (variant->vt) {
    case VT_EMPTY:
    case VT_I4:
        break;
    case VT_BSTR:
        SysFreeString(variant->bstrVal);
        break;
    case VT_DISPATCH:
        if (variant->pdispVal != nullptr) variant->pdispVal->Release();
        break;
    case VT_UNKNOWN:
        if (variant->punkVal != nullptr) variant->punkVal->Release();
        break;
    default:
        // Only the types above are ever made here; anything else is left as
        // it is, as Windows does with a type it does not know.
        return DISP_E_BADVARTYPE;
    }
    variant->vt = VT_EMPTY;
    return S_OK;
}
