// start-alone: starts a program alone on a console, as a launcher that no
// person watches does, and exits with the program's status when it ends.
//
//   start-alone.exe no-window PROGRAM [ARGUMENT...]
//       on a console of its own that has no window (CREATE_NO_WINDOW, as
//       services and many launchers start a console program)
//   start-alone.exe hidden PROGRAM [ARGUMENT...]
//       on this console, which this launcher then leaves to it alone, with
//       its window asked for hidden (SW_HIDE, as Start-Process -WindowStyle
//       Hidden does)
//
// Each of PROGRAM and the arguments is passed on in double quotes, so none
// may hold one.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    const bool noWindow = argc >= 3 && std::strcmp(argv[1], "no-window") == 0;
    const bool hidden = argc >= 3 && std::strcmp(argv[1], "hidden") == 0;
    if (!noWindow && !hidden) {
        std::fprintf(stderr, "usage: start-alone.exe no-window|hidden PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    std::string command;
    for (int i = 2; i < argc; ++i) command += std::string(i > 2 ? " \"" : "\"") + argv[i] + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (hidden) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }
    // Suspended until this launcher has left the console, so that the
    // program never sees it there.
    const DWORD flags = CREATE_SUSPENDED | (noWindow ? CREATE_NO_WINDOW : 0);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "start-alone: cannot start %s (error %lu)\n", argv[2], GetLastError());
        return 2;
    }
    if (hidden) FreeConsole();
    ResumeThread(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 2;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
