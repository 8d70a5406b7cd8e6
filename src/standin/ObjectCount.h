#pragma once
// The simulated firewall's COM objects alive in this process: the Linux
// stand-in reports them at exit, the DLL at unload and in DllCanUnloadNow.

void CountObjectCreated() noexcept;
void CountObjectDestroyed() noexcept;
long LiveObjects() noexcept;
