/*
 * Reduces measurements to a median and quartiles: SpreadOf drops NaN values, sorts its own copy
 * and asks Quantile for three points, and RatioOf combines two finished spreads.
 */
#include "Statistics.h"

#include <algorithm>
#include <cmath>

namespace {

double Quantile(const std::vector<double>& sorted, double fraction)
{
    const double position = fraction * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (position - static_cast<double>(below));
}

}  // namespace

Spread SpreadOf(std::vector<double> values)
{
    // NaN would also break the ordering std::sort relies on.
    std::erase_if(values, [](double value) { return std::isnan(value); });
    Spread spread;
    spread.count = values.size();
    if (values.empty()) {
        spread.median = spread.low = spread.high = std::nan("");
        return spread;
    }
    std::sort(values.begin(), values.end());
    spread.median = Quantile(values, 0.5);
    spread.low = Quantile(values, 0.25);
    spread.high = Quantile(values, 0.75);
    return spread;
}

Spread RatioOf(const Spread& a, const Spread& b)
{
    Spread ratio;
    ratio.median = a.median / b.median;
    ratio.low = a.low / b.high;
    ratio.high = a.high / b.low;
    ratio.count = std::min(a.count, b.count);
    return ratio;
}
