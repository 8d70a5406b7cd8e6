#pragma once

// The address file, opened by this bare name: relative to the working folder.
inline constexpr char IpFileName[] = "ip.txt";
