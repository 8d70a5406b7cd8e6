#pragma once
// The Linux side of platform/ComServer.h.

#include <string_view>

#include "ComApi.h"

// The interfaces here declare only what the simulated firewall offers.
template <class Interface>
class Unoffered : public Interface {};

BSTR AllocateServerString(std::wstring_view text) noexcept;
