#pragma once
// The inner loops of the shrink: destination rows from source rows, through precomputed spans.
#include "imaging/ShrinkAxis.h"

#include <QtGlobal>

struct TShrinkJob {
    const uchar* const* SourceRows = nullptr; // start of each source row: pixels 0xAARRGGBB
    uchar* const* DestRows = nullptr;         // start of each destination row: bytes R, G, B
    int DestWidth = 0;
    const TAxisSpans* Rows = nullptr;
    const TColumnGroups* Columns = nullptr;
    // The pixel area, already held as a single-precision float.
    double Area = 1.0;
};

// Fills destination rows AFirstRow up to AEndRow; calls on disjoint rows may run in parallel.
// Alpha is ignored. The loops run with the widest instruction set the processor has.
void ShrinkRows(const TShrinkJob& AJob, int AFirstRow, int AEndRow);

// Keeps the loops to the baseline instruction set from now on (false: back to the widest), so
// that tests can check each set on any processor.
void SetShrinkBaselineOnly(bool ABaselineOnly);
