#pragma once
// Owners for what the Windows bodies obtain from the system.

#include "WindowsBase.h"

#include "platform/Owner.h"

using KernelHandle = Owner<HANDLE, decltype(&CloseHandle), CloseHandle>;
using RegistryKey = Owner<HKEY, decltype(&RegCloseKey), RegCloseKey>;
using LocalMemory = Owner<HLOCAL, decltype(&LocalFree), LocalFree>;
using SidHandle = Owner<PSID, decltype(&FreeSid), FreeSid>;
using MappedView = Owner<void*, decltype(&UnmapViewOfFile), UnmapViewOfFile>;
