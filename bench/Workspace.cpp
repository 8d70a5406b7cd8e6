/*
 * Hands out paths below one scratch folder, made when first needed. Its path sits in a static
 * string, and an empty string means that no folder exists: WorkspaceRoot fills it, RemoveWorkspace
 * deletes the tree and empties it. WorkspaceLocation matches the same path against the mount
 * table.
 */
#include "Workspace.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "AddressData.h"
#include "Processes.h"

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
    // vek-bench is build/<preset>/bench/vek-bench: the preset's folder.
    return fs::path(SelfPath()).parent_path().parent_path().string();
}

// /proc/self/mounts escapes a blank in a path as \040 and so on.
std::string Unescape(const std::string& field)
{
    std::string text;
    for (std::size_t at = 0; at < field.size(); ++at) {
        // For \040 the digits 040 are read in base 8 as 32, a blank; at then moves past all four
        // characters.
        if (field[at] == '\\' && at + 3 < field.size()) {
            text += static_cast<char>(std::stoi(field.substr(at + 1, 3), nullptr, 8));
            at += 3;
        } else {
            text += field[at];
        }
    }
    return text;
}

}  // namespace

const std::string& WorkspaceRoot()
{
    std::string& root = Root();
    if (root.empty()) {
        std::string pattern = BaseFolder() + "/vek-bench.XXXXXX";
        // mkdtemp writes the chosen name over the X's, so pattern then holds the real path.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
        // Links are resolved because WorkspaceLocation compares this path with mount points as
        // text.
        root = fs::canonical(pattern).string();
    }
    return root;
}

void RemoveWorkspace()
{
    if (Root().empty()) return;
    // With an error_code a failed delete is not thrown; main calls this outside its try block.
    std::error_code ignored;
    fs::remove_all(Root(), ignored);
    Root().clear();
}

WorkspaceMount WorkspaceLocation()
{
    WorkspaceMount found;
    found.folder = WorkspaceRoot();
    std::ifstream mounts("/proc/self/mounts");
    std::size_t longest = 0;
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string device, point, type;
        fields >> device >> point >> type;
        point = Unescape(point);
        // A slash must follow the prefix: /data/bench is under /data, not under /data/be. The root
        // mount is itself the slash, so it passes separately.
        const bool holds = found.folder == point ||
                           (found.folder.rfind(point, 0) == 0 && (point == "/" || found.folder[point.size()] == '/'));
        // The last of equal mount points is the one on top.
        if (holds && point.size() >= longest) {
            longest = point.size();
            found.type = type;
            found.device = Unescape(device);
        }
    }
    return found;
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

void PlaceAddressFile(std::size_t lines, const std::string& path)
{
    // Making a hard link fails when the name exists, so an old file goes first.
    fs::remove(path);
    fs::create_hard_link(AddressFileOf(lines).path, path);
}
