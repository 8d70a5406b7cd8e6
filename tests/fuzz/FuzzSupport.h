#pragma once
// Small helpers shared by the fuzz targets: a private scratch folder, whole
// files, and a check that aborts (so that libFuzzer records the input).
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void Fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.c_str());
    std::abort();
}

inline void Check(bool condition, const char* what, const std::string& detail = {})
{
    if (!condition) Fail(what, detail);
}

// A folder of this process, made once under $VEK_FUZZ_SCRATCH, or else on a
// memory file system when there is one: the store commits every rule, and
// the disk would dominate the run.
inline const std::filesystem::path& ScratchDir()
{
    static const std::filesystem::path dir = [] {
        std::error_code error;
        std::filesystem::path base = "/dev/shm";
        if (const char* chosen = std::getenv("VEK_FUZZ_SCRATCH"); chosen != nullptr && *chosen != '\0')
            base = chosen;
        else if (!std::filesystem::is_directory(base, error) || access(base.c_str(), W_OK) != 0)
            base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "vek-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
        std::filesystem::path made = pattern;
        // Leave nothing behind when the fuzzer ends normally.
        static std::filesystem::path forCleanup;
        forCleanup = made;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(forCleanup, ignored);
        });
        return made;
    }();
    return dir;
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) Fail("cannot write", path.string());
}

}  // namespace fuzz
