#include "addresses/ReadThreads.h"

#include <new>
#include <system_error>

#include "platform/MemoryBlock.h"

ReadThreads::ReadThreads(const ReadOnlyFile& file, unsigned threads) noexcept : file_(file)
{
    if (threads > 1) ShareOneHeap();
    try {
        if (threads > 1) helpers_.reserve(threads - 1);
        for (unsigned index = 1; index < threads; ++index) helpers_.emplace_back([this, index] { Serve(index); });
    } catch (const std::system_error&) {
        // The threads started so far serve; the calling one does the rest.
    } catch (const std::bad_alloc&) {
    }
}

ReadThreads::~ReadThreads()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
}

void ReadThreads::Serve(unsigned index) noexcept
{
    const ReadOnlyFile own = file_.ForAnotherThread();
    const ReadOnlyFile& file = own.IsOpen() ? own : file_;
    std::uint64_t seen = 0;
    for (;;) {
        const Job* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            if (index < jobs_) job = job_;
        }
        if (job != nullptr) (*job)(index, file);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0) done_.notify_one();
        }
    }
}

void ReadThreads::Run(unsigned count, const Job& job) noexcept
{
    if (count == 0) return;
    if (count > 1 && !helpers_.empty()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            job_ = &job;
            jobs_ = count;
            busy_ = static_cast<unsigned>(helpers_.size());
            ++generation_;
        }
        start_.notify_all();
    }
    job(0, file_);
    for (unsigned index = size(); index < count; ++index) job(index, file_);
    if (count > 1 && !helpers_.empty()) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return busy_ == 0; });
        job_ = nullptr;
    }
}
