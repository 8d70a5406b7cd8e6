// hold-file.exe [--write] PATH: opens the file and holds it until standard
// input ends, saying "held" on standard output once it has it. Without
// --write it opens the file for reading and lets no other program open it
// meanwhile (no sharing); with --write it opens it for writing and lets
// readers in, as a download or a save in progress does. Exit status 1 when
// it cannot open the file.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool write = argc == 3 && std::strcmp(argv[1], "--write") == 0;
    if (argc != 2 && !write) {
        std::fprintf(stderr, "usage: hold-file.exe [--write] PATH\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    const HANDLE file = CreateFileA(path, write ? GENERIC_WRITE : GENERIC_READ, write ? FILE_SHARE_READ : 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open %s: error %lu\n", path, GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    CloseHandle(file);
    return 0;
}
