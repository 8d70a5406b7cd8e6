#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The benchmarks' scratch folder, where the stores and address files live: a
// fresh folder under $VEK_BENCH_DIR, else under the build folder that holds
// vek-bench, so that by default the stores are on the disk a user's would be
// on. Made on first use; RemoveWorkspace deletes it.
const std::string& WorkspaceRoot();
void RemoveWorkspace();

// Where the workspace is, for the table's note: its folder, the file system
// type and the device it is mounted from.
struct WorkspaceMount {
    std::string folder;
    std::string type;    // as /proc/self/mounts names it: "ext4", "tmpfs"
    std::string device;
};
WorkspaceMount WorkspaceLocation();

// A fresh, empty folder in the workspace for one benchmark.
std::string MakeFolder(const std::string& name);

struct AddressFile {
    std::string path;
    std::size_t lines = 0;
    std::uintmax_t bytes = 0;
};

// The generated address file of that many lines, written on first use.
const AddressFile& AddressFileOf(std::size_t lines);

// The generated address file of that many lines at path, as a link to the
// one AddressFileOf keeps (so that a large file is written once).
void PlaceAddressFile(std::size_t lines, const std::string& path);
