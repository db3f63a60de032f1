#pragma once
// The source pixels that each destination pixel covers along one axis, with their weights.
#include <vector>

// Destination pixel i covers the source span [i * r, (i + 1) * r - 0.000001] with r the ratio
// of the sizes; the shortening keeps a span that ends on a pixel border out of the next pixel.
// A source pixel's weight is the length of its overlap with the span.
struct TAxisSpans {
    std::vector<int> First;        // first source pixel covered
    std::vector<int> Count;        // number of source pixels covered
    std::vector<int> WeightOffset; // where the pixel's weights start in Weight
    std::vector<double> Weight;    // weights, in source order
};

TAxisSpans MakeAxisSpans(int ASourceSize, int ADestSize);

// Destination columns worked on side by side, Lanes at a time. Every lane of a group runs over
// the same number of source columns (Window), from its own Start; the columns outside its span
// have weight 0, which adds nothing to a sum of non-negative terms.
struct TColumnGroups {
    static constexpr int Lanes = 4;
    std::vector<int> Window;       // per group
    std::vector<int> Column;       // per group and lane: destination column, -1 for none
    std::vector<int> Start;        // per group and lane
    std::vector<int> WeightOffset; // per group, into Weight
    std::vector<double> Weight;    // per group: Window steps of Lanes weights, lane fastest
};

TColumnGroups MakeColumnGroups(const TAxisSpans& ASpans, int ASourceSize);
