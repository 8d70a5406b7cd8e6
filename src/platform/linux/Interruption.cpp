#include "platform/Interruption.h"

#include <signal.h>

#include <initializer_list>

namespace {

volatile sig_atomic_t requested = 0;

extern "C" void NoteRequest(int) { requested = 1; }

}  // namespace

void WatchForInterruption()
{
    // Without SA_RESTART, a read of standard input that is waiting ends
    // (EINTR, which the C library's stdin reports as the end of input), so a
    // request at a question is seen at once. A call into the store that is in
    // progress goes on: the stand-in's SQLite retries a write cut by a signal,
    // and so does the console's output (console/DescriptorOutput.h).
    struct sigaction action {};
    action.sa_handler = NoteRequest;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool InterruptionRequested() noexcept { return requested != 0; }

bool InterruptedWhileReading() noexcept { return requested != 0; }

void InterruptionHandled() noexcept {}

WaitingForUser::WaitingForUser() noexcept = default;

WaitingForUser::~WaitingForUser() = default;
