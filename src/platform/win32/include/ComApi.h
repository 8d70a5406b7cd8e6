#pragma once
// The COM, automation and firewall declarations of the Windows SDK (or of
// mingw-w64), and IidOf<T>() for QueryInterface.

#include "WindowsBase.h"

#include <netfw.h>

// The interface id of T. The SDK attaches it to each interface type; mingw-w64
// and MSVC both give it through __uuidof.
template <class T>
const IID& IidOf()
{
    return __uuidof(T);
}
