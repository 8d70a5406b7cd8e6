#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/File.h"

// The threads one read of a file shares its pieces out over, started once
// for the whole read rather than for each stretch of it: each reads through
// its own handle of the file where the platform wants one (see
// ReadOnlyFile::ForAnotherThread). Joined when the object ends.
class ReadThreads {
public:
    // Up to `threads` threads, the calling one among them; fewer when the
    // system will not start more. Never throws.
    ReadThreads(const ReadOnlyFile& file, unsigned threads) noexcept;
    ~ReadThreads();
    ReadThreads(const ReadThreads&) = delete;
    ReadThreads& operator=(const ReadThreads&) = delete;

    // How many jobs can run at once: the started threads and the calling one.
    unsigned size() const noexcept { return static_cast<unsigned>(helpers_.size()) + 1; }

    // The job of each index: it is given the file to read through on its thread.
    using Job = std::function<void(unsigned index, const ReadOnlyFile& file)>;

    // Runs job(0) to job(count - 1), each once, and returns when all have
    // ended: job(0) on the calling thread, the next ones on the other threads
    // at once, and those beyond size() on the calling thread after its own.
    // The job must not throw.
    void Run(unsigned count, const Job& job) noexcept;

private:
    void Serve(unsigned index) noexcept;

    const ReadOnlyFile& file_;
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    const Job* job_ = nullptr;
    unsigned jobs_ = 0;            // the indices of the current run
    std::uint64_t generation_ = 0;  // one more for each run
    unsigned busy_ = 0;            // helpers yet to finish the current run
    bool stopping_ = false;
    std::vector<std::thread> helpers_;
};
