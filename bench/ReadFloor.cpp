// The parallel read floor: what bringing a file's bytes into one buffer of
// the process's own, counting its LFs as they come, costs on this machine,
// with nothing else. Threads (as many as there are processors, up to 8, as
// the tool's read takes at most) each read an even piece of the file with
// pread, a 256 KiB read at a time, straight into its place in one anonymous
// mapping (no huge-page advice, as the tool's memory has none), and count
// the LFs of each read while it is in their cache. Prints the number of LFs.
//   vek-bench-read-floor FILE
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t ReadSize = std::size_t{1} << 18;
constexpr unsigned MostThreads = 8;

std::size_t CountLineEnds(const char* text, std::size_t count)
{
    std::size_t found = 0;
    for (std::size_t at = 0; at < count; ++at) found += text[at] == '\n';
    return found;
}

// Reads [from, to) of fd into buffer + from; the LFs, or -1 when a read fails.
long long ReadPiece(int fd, char* buffer, std::size_t from, std::size_t to)
{
    long long lines = 0;
    for (std::size_t at = from; at < to;) {
        const ssize_t got = pread(fd, buffer + at, std::min(ReadSize, to - at), static_cast<off_t>(at));
        if (got < 0) return -1;
        if (got == 0) break;
        lines += static_cast<long long>(CountLineEnds(buffer + at, static_cast<std::size_t>(got)));
        at += static_cast<std::size_t>(got);
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vek-bench-read-floor FILE\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    void* const mapped =
        size == 0 ? nullptr : mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    char* const buffer = static_cast<char*>(mapped);
    const unsigned threads = std::max(1u, std::min({std::thread::hardware_concurrency(), MostThreads,
                                                    static_cast<unsigned>(size / (std::size_t{1} << 20) + 1)}));
    std::vector<long long> lines(threads, 0);
    std::vector<std::thread> helpers;
    auto piece = [&](unsigned index) {
        const std::size_t from = size / threads * index, to = index + 1 == threads ? size : size / threads * (index + 1);
        lines[index] = ReadPiece(fd, buffer, from, to);
    };
    for (unsigned index = 1; index < threads; ++index) helpers.emplace_back(piece, index);
    piece(0);
    for (std::thread& helper : helpers) helper.join();
    long long total = 0;
    for (const long long count : lines) {
        if (count < 0) {
            std::perror("pread");
            return 1;
        }
        total += count;
    }
    std::printf("%lld\n", total);
    return 0;
}
