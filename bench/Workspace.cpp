#include "Workspace.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "AddressData.h"

namespace fs = std::filesystem;

namespace {

std::string& Root()
{
    static std::string root;
    return root;
}

std::string BaseFolder()
{
    if (const char* chosen = std::getenv("VEK_BENCH_DIR"); chosen != nullptr && *chosen != '\0') return chosen;
    if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
    if (const char* temp = std::getenv("TMPDIR"); temp != nullptr && *temp != '\0') return temp;
    return "/tmp";
}

}  // namespace

const std::string& WorkspaceRoot()
{
    std::string& root = Root();
    if (root.empty()) {
        std::string pattern = BaseFolder() + "/vek-bench.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
        root = pattern;
    }
    return root;
}

void RemoveWorkspace()
{
    if (Root().empty()) return;
    std::error_code ignored;
    fs::remove_all(Root(), ignored);
    Root().clear();
}

std::string MakeFolder(const std::string& name)
{
    const fs::path folder = fs::path(WorkspaceRoot()) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

const AddressFile& AddressFileOf(std::size_t lines)
{
    static std::map<std::size_t, AddressFile> files;
    auto found = files.find(lines);
    if (found != files.end()) return found->second;
    AddressFile file;
    file.path = (fs::path(WorkspaceRoot()) / ("addresses-" + std::to_string(lines) + ".txt")).string();
    file.lines = lines;
    file.bytes = WriteAddressFile(file.path, lines);
    return files.emplace(lines, file).first->second;
}
