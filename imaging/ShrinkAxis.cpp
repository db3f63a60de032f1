/*
 * Works out, along one axis, which source pixels each destination pixel covers and by how much,
 * then regroups destination columns Lanes at a time. MakeAxisSpans serves both rows and columns.
 * MakeColumnGroups takes the column spans, sorts columns by span length and lays out each group's
 * weights lane-fastest, with zeros wherever a lane's window lies outside its column's span.
 */
#include "imaging/ShrinkAxis.h"

#include <algorithm>
#include <cmath>
#include <numeric>

TAxisSpans MakeAxisSpans(int ASourceSize, int ADestSize) {
    TAxisSpans spans;
    spans.First.reserve(ADestSize);
    spans.Count.reserve(ADestSize);
    spans.WeightOffset.reserve(ADestSize);
    // Example: source 10, destination 4, ratio 2.5; pixel 1 spans [2.5, 4.999999], so first 2, end
    // 4, weights 0.5, 1 and 0.999999.
    const double ratio = double(ASourceSize) / double(ADestSize);
    const int last = ASourceSize - 1;
    for (int i = 0; i < ADestSize; ++i) {
        const double s0 = double(i) * ratio;
        const double s1 = double(i + 1) * ratio - 0.000001;
        // Clamping keeps the span inside the source when the last span's floor reaches the source
        // size.
        const int first = std::min(int(std::floor(s0)), last);
        // The max keeps end from falling before first, so every destination pixel covers at least
        // one source pixel.
        const int end = std::max(first, std::min(int(std::floor(s1)), last));
        spans.First.push_back(first);
        spans.Count.push_back(end - first + 1);
        spans.WeightOffset.push_back(int(spans.Weight.size()));
        for (int p = first; p <= end; ++p)
            spans.Weight.push_back(std::min(s1, double(p + 1)) - std::max(s0, double(p)));
    }
    return spans;
}

TColumnGroups MakeColumnGroups(const TAxisSpans& ASpans, int ASourceSize) {
    constexpr int lanes = TColumnGroups::Lanes;
    const int columns = int(ASpans.First.size());
    // Columns that cover as many source columns share groups, so few steps are padding.
    std::vector<int> order(std::size_t(columns), 0);
    std::iota(order.begin(), order.end(), 0);
    // Stable, so columns with equal counts keep their left-to-right order inside groups.
    std::stable_sort(order.begin(), order.end(),
                     [&](int A, int B) { return ASpans.Count[A] < ASpans.Count[B]; });
    TColumnGroups groups;
    for (int g = 0; g * lanes < columns; ++g) {
        const int members = std::min(lanes, columns - g * lanes);
        int window = 1;
        for (int j = 0; j < members; ++j)
            window = std::max(window, ASpans.Count[order[g * lanes + j]]);
        groups.Window.push_back(window);
        groups.WeightOffset.push_back(int(groups.Weight.size()));
        // Zero-filled, so padding lanes and steps outside a column's span add nothing.
        groups.Weight.resize(groups.Weight.size() + std::size_t(window) * lanes, 0.0);
        double* weights = groups.Weight.data() + groups.WeightOffset.back();
        for (int j = 0; j < lanes; ++j) {
            if (j >= members) {
                groups.Column.push_back(-1); // a padding lane: all weights 0
                groups.Start.push_back(0);
                continue;
            }
            const int column = order[g * lanes + j];
            // Slide the window left where it would run past the last source column.
            const int first = ASpans.First[column];
            // Example: window 3, source 10, a column with first 9 and count 1 gets start 7, and
            // its weight lands at step 2. Window never exceeds the source size, so start is never
            // negative.
            const int start = std::min(first, ASourceSize - window);
            groups.Column.push_back(column);
            groups.Start.push_back(start);
            const double* own = ASpans.Weight.data() + ASpans.WeightOffset[column];
            for (int k = 0; k < ASpans.Count[column]; ++k)
                weights[std::size_t(first - start + k) * lanes + j] = own[k];
        }
    }
    return groups;
}
