#pragma once
#include <cstddef>
#include <vector>

// The middle and the spread of a set of measurements: the median and the
// quartiles (linear interpolation between the sorted values), and how many
// values there were. Other load on the machine makes a few runs slow; the
// median and quartiles do not move with them the way a mean or a best run do.
struct Spread {
    double median = 0;
    double low = 0;   // first quartile
    double high = 0;  // third quartile
    std::size_t count = 0;
};

// NaN values (a round whose figure could not be formed) are left out.
Spread SpreadOf(std::vector<double> values);

// The spread of a / b for two sets measured apart (not in pairs): the ratio
// of the medians, from a's low over b's high to a's high over b's low.
Spread RatioOf(const Spread& a, const Spread& b);
