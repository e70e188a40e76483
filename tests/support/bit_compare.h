#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace zktest {

// The index of the first value where two arrays differ bit for bit (a -0
// against a 0, or two NaNs of other payloads, count as different); the
// shorter length when one array is a prefix of the other; -1 when they are
// the same.
inline long firstBitDifference(const std::vector<double> &a, const std::vector<double> &b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0)
            return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(a.size() < b.size() ? a.size() : b.size());
}

// The largest absolute difference between two runs' recorded values;
// infinite when they recorded different counts.
inline double largestDifference(const std::vector<double> &a, const std::vector<double> &b)
{
    if (a.size() != b.size())
        return INFINITY;
    double m = 0;
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

} // namespace zktest
