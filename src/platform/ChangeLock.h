#pragma once
#include <cstdint>
#include <functional>

// One run at a time changes the firewall, machine-wide: a run that is about to
// change it takes this lock first, and a second run waits for the first to end
// before it reads what is there. The lock is held by an open handle (a named
// mutex on Windows, a lock file beside the simulated firewall's store
// elsewhere), so the system frees it when the process ends, also when it is
// killed.
class ChangeLock {
public:
    ChangeLock() noexcept = default;  // holds nothing
    explicit ChangeLock(std::intptr_t handle) noexcept : handle_(handle) {}
    ChangeLock(ChangeLock&& other) noexcept : handle_(other.handle_) { other.handle_ = NoHandle; }
    ChangeLock& operator=(ChangeLock&& other) noexcept
    {
        if (this != &other) {
            Release();
            handle_ = other.handle_;
            other.handle_ = NoHandle;
        }
        return *this;
    }
    ChangeLock(const ChangeLock&) = delete;
    ChangeLock& operator=(const ChangeLock&) = delete;
    ~ChangeLock() { Release(); }

    explicit operator bool() const noexcept { return handle_ != NoHandle; }

    static constexpr std::intptr_t NoHandle = -1;

private:
    void Release() noexcept;  // one body per platform

    std::intptr_t handle_ = NoHandle;
};

// How a wait for the lock ended.
enum class ChangeLockResult {
    Taken,
    Interrupted,  // a request to stop came while waiting (platform/Interruption.h)
    Unavailable,  // the lock cannot be made here (no folder for it, no right to
                  // it): the run goes on without it
};

// What the run that takes the lock may do.
enum class LockedChanges {
    Any,
    RemovalsOnly,  // a delete: with no simulated store yet there is nothing to
                   // remove, and no lock file is made beside it (Unavailable)
};

// Takes the lock into lock. When another run holds it, calls waiting() once,
// then waits until it is free or a request to stop comes.
ChangeLockResult TakeChangeLock(ChangeLock& lock, const std::function<void()>& waiting,
                                LockedChanges changes = LockedChanges::Any);
