// output-code-page: runs a program on this console with the console's output
// code page set first, as `chcp` would in a shell, and exits with its status.
//
//   output-code-page.exe CODEPAGE PROGRAM [ARGUMENT...]
//
// Each of PROGRAM and the arguments is passed on in double quotes, so none
// may hold one.
// The program is then not the only process on the console.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: output-code-page.exe CODEPAGE PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    if (!SetConsoleOutputCP(static_cast<UINT>(std::strtoul(argv[1], nullptr, 10)))) {
        std::fprintf(stderr, "output-code-page: SetConsoleOutputCP(%s) failed (error %lu)\n", argv[1], GetLastError());
        return 2;
    }
    std::string command;
    for (int i = 2; i < argc; ++i) command += std::string(i > 2 ? " \"" : "\"") + argv[i] + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "output-code-page: cannot start %s (error %lu)\n", argv[2], GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 2;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
