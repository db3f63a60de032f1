#include "imaging/ShrinkKernel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define ZUMO_SHRINK_AVX2 1
#endif

namespace {

// Four lanes, one per destination column of a group; the compiler maps them onto whatever
// vector unit the target has. Each lane does exactly the scalar operations, in the same order,
// so the sums are those of the one-pixel-at-a-time computation.
typedef double TDouble4
    __attribute__((vector_size(4 * sizeof(double)), aligned(sizeof(double)), may_alias));
typedef qint32 TInt4 __attribute__((vector_size(4 * sizeof(qint32)), aligned(sizeof(qint32))));

constexpr int Lanes = TColumnGroups::Lanes;
static_assert(Lanes == 4);

// Vectors pass by reference: a 32-byte vector by value would change the calling convention
// between the two instruction sets.
inline void LoadDouble4(const double* AValues, TDouble4& AOut) {
    AOut = *reinterpret_cast<const TDouble4*>(AValues);
}

inline qint32 Load32(const uchar* APixel) {
    qint32 v;
    std::memcpy(&v, APixel, sizeof v);
    return v;
}

// A channel's sum divided by the pixel area, as a byte.
inline uchar ToByte(double AQuotient) {
    // Ties to even, as the default rounding mode does.
    return uchar(std::clamp(std::nearbyint(AQuotient), 0.0, 255.0));
}

// The same loops compiled for the baseline instruction set and, where the processor has it,
// for AVX2.
namespace generic {
inline void ToDouble4(TInt4 AValues, TDouble4& AOut) {
    AOut = __builtin_convertvector(AValues, TDouble4);
}
#include "imaging/ShrinkKernelBody.inc"
} // namespace generic

#ifdef ZUMO_SHRINK_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
// One instruction; GCC 12 splits the generic conversion into halves.
inline void ToDouble4(TInt4 AValues, TDouble4& AOut) {
    AOut = TDouble4(_mm256_cvtepi32_pd(__m128i(AValues)));
}
#include "imaging/ShrinkKernelBody.inc"
} // namespace avx2
#pragma GCC pop_options
#endif

std::atomic<bool> BaselineOnly{false};

} // namespace

void ShrinkRows(const TShrinkJob& AJob, int AFirstRow, int AEndRow) {
#ifdef ZUMO_SHRINK_AVX2
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    if (hasAvx2 && !BaselineOnly.load(std::memory_order_relaxed))
        return avx2::ShrinkRowsBody(AJob, AFirstRow, AEndRow);
#endif
    generic::ShrinkRowsBody(AJob, AFirstRow, AEndRow);
}

void SetShrinkBaselineOnly(bool ABaselineOnly) {
    BaselineOnly.store(ABaselineOnly, std::memory_order_relaxed);
}
