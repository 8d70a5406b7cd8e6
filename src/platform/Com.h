#pragma once
// COM, automation strings and variants, and the firewall interfaces.
// CMake puts the platform's ComApi.h on the include path: the Windows SDK
// (<windows.h>, <netfw.h>) on Windows, the stand-in's declarations elsewhere.
// Both give IidOf<T>(), the interface id of T for QueryInterface.
#include <ComApi.h>

// The protocol code of a rule for every protocol: the Windows SDK's
// NET_FW_IP_PROTOCOL_ANY, which mingw-w64's headers lack. The one name of it
// for the tool and the simulated firewall.
inline constexpr LONG AnyProtocol = 256;
