#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

#include "platform/ComServer.h"
#include "platform/linux/com/Accounting.h"
#include "standin/Faults.h"

// Layout as on Windows: a 32-bit byte length, then the characters, then a
// terminating NUL that the length does not count. The BSTR points at the
// characters, so it reads as an ordinary NUL-terminated text.

namespace {

using LengthPrefix = std::uint32_t;

LengthPrefix* PrefixOf(BSTR text) { return reinterpret_cast<LengthPrefix*>(text) - 1; }

BSTR Allocate(const OLECHAR* text, std::size_t length) noexcept
{
    constexpr std::size_t MaxLength =
        (std::numeric_limits<LengthPrefix>::max() - sizeof(LengthPrefix)) / sizeof(OLECHAR) - 1;
    if (length > MaxLength) return nullptr;
    void* block = std::malloc(sizeof(LengthPrefix) + (length + 1) * sizeof(OLECHAR));
    if (block == nullptr) return nullptr;
    auto* prefix = static_cast<LengthPrefix*>(block);
    *prefix = static_cast<LengthPrefix>(length * sizeof(OLECHAR));
    BSTR characters = reinterpret_cast<BSTR>(prefix + 1);
    if (text != nullptr)
        std::memcpy(characters, text, length * sizeof(OLECHAR));
    else
        std::memset(characters, 0, length * sizeof(OLECHAR));
    characters[length] = L'\0';
    CountStringAllocated();
    return characters;
}

}  // namespace

BSTR AllocateServerString(std::wstring_view text) noexcept { return Allocate(text.data(), text.size()); }

BSTR SysAllocString(const OLECHAR* text)
{
    if (InjectedFault(FaultOperation::SysAllocString)) return nullptr;
    if (text == nullptr) return nullptr;
    return Allocate(text, std::wcslen(text));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    if (InjectedFault(FaultOperation::SysAllocString)) return nullptr;
    return Allocate(text, length);
}

void SysFreeString(BSTR text)
{
    if (text == nullptr) return;
    std::free(PrefixOf(text));
    CountStringFreed();
}

UINT SysStringLen(BSTR text)
{
    if (text == nullptr) return 0;
    return *PrefixOf(text) / sizeof(OLECHAR);
}
