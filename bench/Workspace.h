#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The benchmarks' scratch folder: a fresh folder under $VEK_BENCH_DIR, else
// /dev/shm (so that the stores' flushes do not time the disk), else $TMPDIR
// or /tmp. Made on first use; RemoveWorkspace deletes it.
const std::string& WorkspaceRoot();
void RemoveWorkspace();

// A fresh, empty folder in the workspace for one benchmark.
std::string MakeFolder(const std::string& name);

struct AddressFile {
    std::string path;
    std::size_t lines = 0;
    std::uintmax_t bytes = 0;
};

// The generated address file of that many lines, written on first use.
const AddressFile& AddressFileOf(std::size_t lines);
