#include "standin/PolicySettings.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

// The whole value as a decimal number, or nothing.
template <class Number>
std::optional<Number> NumberFromEnvironment(const char* name)
{
    const char* text = std::getenv(name);
    if (text == nullptr) return std::nullopt;
    const char* end = text + std::strlen(text);
    Number value{};
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end || stop == text) return std::nullopt;
    return value;
}

}  // namespace

NET_FW_MODIFY_STATE ModifyStateFromEnvironment()
{
    const std::optional<int> state = NumberFromEnvironment<int>("VEK_FIREWALL_MODIFY_STATE");
    return static_cast<NET_FW_MODIFY_STATE>(state.value_or(NET_FW_MODIFY_STATE_OK));
}

std::optional<std::size_t> AddLimitFromEnvironment()
{
    return NumberFromEnvironment<std::size_t>("VEK_FIREWALL_ADD_LIMIT");
}

std::size_t RemoteAddressItems(std::wstring_view addresses)
{
    std::size_t items = 1;
    for (wchar_t c : addresses)
        if (c == L',') ++items;
    return items;
}
