#pragma once
#include <filesystem>
#include <string>
#include <vector>

// One argument the program was started with, in the forms the tool needs: as
// text, for the words; in the ANSI code page, as an answer typed on the
// console reads (the port text); and as the system names a file, so that a
// file name reaches the open exactly as it was given.
struct ProgramArgument {
    std::wstring text;
    std::string ansi;
    std::filesystem::path path;
};

// The arguments after the program's own name. On Windows they are split from
// the wide command line, as the system splits it, so any file name works
// whatever the ANSI code page (argc and argv are not used there); elsewhere
// they are argv, the text decoded as the ANSI code page decodes it. Throws
// std::bad_alloc when memory runs out.
std::vector<ProgramArgument> ProgramArguments(int argc, char** argv);
