#pragma once
// The COM, automation and firewall declarations of the Windows SDK (or of
// mingw-w64), and IidOf<T>() for QueryInterface.

// The SDK's min and max macros would break std::min and numeric_limits::max
// in the logic.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <netfw.h>

// The interface id of T. The SDK attaches it to each interface type; mingw-w64
// and MSVC both give it through __uuidof.
template <class T>
const IID& IidOf()
{
    return __uuidof(T);
}
