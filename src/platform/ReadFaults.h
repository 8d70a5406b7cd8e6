#pragma once
// The test seam of file reads: it makes chosen reads of ReadOnlyFile fail, so
// that tests can show what a read error in the middle of ip.txt does.
//
// VEK_FIREWALL_FAULTS, the list the stand-ins read their faults from, may
// hold entries ReadFile@OFFSET=CODE: the byte at OFFSET of the file (counted
// from 0) cannot be read, as on a disk with a bad block there. A read that
// would bring it gives only the bytes before it (a short read), and a read
// that starts at it fails with the system's error CODE (a decimal number,
// not 0: GetLastError() on Windows, errno elsewhere). A read is named by the
// byte it reaches rather than by its number, so that which read fails does
// not depend on how many threads read the file's pieces, in what order, or
// how much each read asks for: every read that reaches that byte fails, in
// every pass over the file (the banner's count and each command's read
// alike). A read that reaches no byte (the end of the file) never fails by
// it. The seam only takes bytes from a read that worked or turns it into a
// failure; it never makes a failed read succeed. The stand-ins pass these
// entries over.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct ReadFault {
    std::uint64_t offset;
    int error;

    bool operator==(const ReadFault&) const = default;
};

// The ReadFile entries of a fault list, the others passed over; problem says
// why the first malformed ReadFile entry is malformed (empty when none is).
std::vector<ReadFault> ParseReadFaults(std::string_view list, std::string& problem);

// Replaces the read faults in effect (read from VEK_FIREWALL_FAULTS at
// start-up; a malformed entry is reported on standard error in one line and
// ends the process with status 2).
void SetReadFaults(std::vector<ReadFault> faults);

// What a read that brought the bytes [offset, offset + count) must give
// instead: the first count bytes of them, or, when count is 0, the failure
// error (0 for none: the read stands).
struct ReadCut {
    std::size_t count;
    int error;
};
ReadCut ReadFaultIn(std::uint64_t offset, std::size_t count) noexcept;

// For tests: called with a read's offset before every read of a ReadOnlyFile
// (an empty function for none). Set it while no file is being read.
void SetBeforeRead(std::function<void(std::uint64_t offset)> hook);
void CallBeforeRead(std::uint64_t offset) noexcept;
