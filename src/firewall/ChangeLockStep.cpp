#include "firewall/ChangeLockStep.h"

#include <iostream>


CommandStatus WithChangeLock(const std::function<CommandStatus()>& command, LockedChanges changes)
{
    ChangeLock lock;
    const ChangeLockResult taken = TakeChangeLock(
        lock, [] { std::cout << "另一个 vek-firewall 正在更改防火墙规则，等待其完成…" << std::endl; }, changes);
    if (taken == ChangeLockResult::Interrupted) return CommandStatus::Interrupted;
    return command();
}
