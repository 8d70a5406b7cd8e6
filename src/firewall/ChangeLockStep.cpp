#include "firewall/ChangeLockStep.h"

CommandStatus WithChangeLock(const std::function<CommandStatus()>& command, Reporter& report, LockedChanges changes)
{
    ChangeLock lock;
    const ChangeLockResult taken = TakeChangeLock(lock, [&] { report.WaitingForChangeLock(); }, changes);
    if (taken == ChangeLockResult::Interrupted) return CommandStatus::Interrupted;
    return command();
}
