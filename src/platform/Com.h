#pragma once
// COM, automation strings and variants, and the firewall interfaces.
// CMake puts the platform's ComApi.h on the include path: the Windows SDK
// (<windows.h>, <netfw.h>) on Windows, the stand-in's declarations elsewhere.
// Both give IidOf<T>(), the interface id of T for QueryInterface.
#include <ComApi.h>
