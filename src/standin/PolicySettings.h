#pragma once
// What a test sets of the simulated firewall's policy, beside the rights
// answer (VEK_FIREWALL_ADMIN, platform/ComServer.h), read from the
// environment at each call:
//   - VEK_FIREWALL_MODIFY_STATE: what get_LocalPolicyModifyState gives, a
//     decimal number (0 NET_FW_MODIFY_STATE_OK, 1 ..._GP_OVERRIDE, 2
//     ..._INBOUND_BLOCKED); unset or not a number, 0, as on a machine whose
//     local rules apply.
//   - VEK_FIREWALL_ADD_LIMIT: a number N; Add then refuses (E_INVALIDARG) a
//     rule whose remote addresses hold more than N items, as some Windows
//     versions are reported to do at Add rather than at the setter. Unset
//     or not a number, no such limit.

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/Com.h"

NET_FW_MODIFY_STATE ModifyStateFromEnvironment();

std::optional<std::size_t> AddLimitFromEnvironment();

// How many items a remote-address text holds (comma-separated; "*" is one).
std::size_t RemoteAddressItems(std::wstring_view addresses);
