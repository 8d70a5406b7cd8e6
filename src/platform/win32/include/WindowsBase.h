#pragma once
// The Windows SDK headers that the firewall declarations rely on, with the
// settings the logic needs: the SDK's min and max macros would break std::min
// and numeric_limits::max.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
