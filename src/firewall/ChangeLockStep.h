#pragma once
#include <functional>

#include "firewall/CommandStatus.h"
#include "firewall/Reporter.h"
#include "platform/ChangeLock.h"

// Runs command, which changes the firewall, holding the machine-wide change
// lock (platform/ChangeLock.h) from before it reads the firewall's rules to
// its end, so that two runs never change the rules at once and the second
// works from what the first left. When another run holds the lock, one line
// says so (Reporter::WaitingForChangeLock) and the run
// waits; a request to stop while it waits returns Interrupted with nothing
// done. Where no lock can be made (platform/ChangeLock.h: Unavailable) the
// command runs without it. A preview and a list change nothing and take no
// lock: they do not come here.
CommandStatus WithChangeLock(const std::function<CommandStatus()>& command, Reporter& report,
                             LockedChanges changes = LockedChanges::Any);
