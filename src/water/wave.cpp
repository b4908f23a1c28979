// The wave step, fast and exactly as the plain three-pass step computes it.
// In this file, in order:
//
//   the sweep's plan: why one sweep over the rows gives the three passes'
//     floats, and the row buffers it runs on
//   prefetching: asking for the records of a row ahead (x86 only)
//   float bits and masks: choosing without branches, so loops vectorise
//   the word layer (wave_words.h): four record words in one SSE or SIMD128
//     register, for the record moves
//   the portable stages: load, drive, integrate, normals, store, one row each
//   the fused step: the sweep itself, over whichever stages it is given
//   the AVX2 stages and step, compiled for AVX2 in this same file so that
//     target("avx2") and flatten inline them into that form alone
//   choosing the form at run time, and the public functions
#include "water/wave.h"

#if defined(__x86_64__)
#define TIDEWELL_X86 1
#include <immintrin.h>
#else
#define TIDEWELL_X86 0
#endif
#if defined(__wasm_simd128__)
#define TIDEWELL_WASM_SIMD 1
#include <wasm_simd128.h>
#else
#define TIDEWELL_WASM_SIMD 0
#endif

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "water/clock.h"
#include "water/float_bits.h"
#include "water/surface.h"

namespace {

// The stages are inlined into each compiled form of the step below, so that
// each form gets them in its own instruction set.
#define STAGE __attribute__((always_inline)) inline
// The AVX2 stages: compiled for AVX2 and inlined (by flatten) only into the
// AVX2 form of the step.
#define AVX2 __attribute__((target("avx2")))

constexpr int N = GridSize;

// Centre weight of the five-point Laplacian.
constexpr float CentreWeight = 4.0f;

// The step as one sweep over the rows in memory order. Written out plainly
// it is three passes over the whole surface: drive and integrate, commit,
// normals. The result of each pass does not depend on the order in which it
// visits the points: the integration reads only the heights from before the
// step and the normals only committed ones. The sweep keeps exactly those
// inputs while it runs a row or two behind itself:
//
//   load row r + 1      (its old heights, velocities, next heights)
//   drive row r, integrate row r   (old heights of rows r - 1, r, r + 1)
//   normals of row r - 1           (committed heights of rows r - 2, r - 1, r)
//   store row r - 1     (height, normal, velocity, next height)
//
// The committed heights live in row buffers until a row is stored, so the
// records are read once and written once per step instead of three times
// each, and the sweep gives the same floats as the three passes.
//
// Inside a row the stages work on small arrays, so the compiler can run them
// in SIMD lanes. Every operation is the one the plain formula performs, in the
// same order; an expression of several operations runs in double exactly as
// written (the build forbids contraction into fused multiply-adds), so the
// lanes round as the scalar code does. A single +, -, * or / of two floats
// whose exact result is rounded to float once gives the same float as doing
// it in double and rounding (double has more than 2 * 24 + 2 bits), and those
// run in float lanes.
constexpr int Slots = 4;  // row buffers in rotation, by row % Slots

// Each row buffer has room on either side of its N columns, so that the AVX2
// stages run whole eight-lane chunks over columns 0 .. Chunked - 1 and may
// read a column beyond either edge. Lanes past column N - 1 compute garbage
// that never reaches a record.
constexpr int Lanes = 8;
constexpr int Chunked = (N + Lanes - 1) / Lanes * Lanes;
constexpr int Pad = Lanes;
constexpr int Width = Pad + Chunked + Pad;

struct Rows {
    alignas(32) double oldHeight[Slots][Width];  // heights before this step
    alignas(32) float velocity[Slots][Width];
    alignas(32) float nextHeight[Slots][Width];  // once the row is integrated, its committed heights
    alignas(32) float columnSpan[Width];         // x of the right neighbour minus x of the left one
    alignas(32) float normal[3][Width];          // one row's normals, x, y, z
    float rowSpan[N];                            // z of the after neighbour minus z of the before one
    bool hasSource[Slots];
    std::uintptr_t prefetchRow;  // the records being asked for ahead, from their first line
};

// Scratch for one step; static so that a step allocates nothing.
Rows rows;

// Column 0 of each buffer; columns -Pad .. Chunked + Pad - 1 exist.
inline double* oldRow(int r) { return rows.oldHeight[r % Slots] + Pad; }
inline float* velocityRow(int r) { return rows.velocity[r % Slots] + Pad; }
inline float* nextRow(int r) { return rows.nextHeight[r % Slots] + Pad; }
inline float* normalRow(int axis) { return rows.normal[axis] + Pad; }
inline float* columnSpans() { return rows.columnSpan + Pad; }

// Between frames the program waits for the frame to be drawn, and by the
// next step the records have left the caches: fetched only when the sweep
// reaches them, they would stall it on every cache line. So while the sweep
// works on one row it asks for the records of a row PrefetchRows further on,
// one line at a time, spread over its stages: loadRow aims at that row and
// asks for its first lines, one per turn of its loop, and the AVX2 stages of
// the same round ask for the next ones, 111 lines in all, where a row's
// records span 104 or 105. (The portable stages, whose loops are left to the
// vectoriser, leave the rest to the hardware.) Asking for a whole row at once
// is slower than not asking at all: the requests fill the queue for
// outstanding misses and the sweep waits on that instead. Only the x86
// forms ask; elsewhere the loads find their own way.
#if TIDEWELL_X86
constexpr int PrefetchRows = 2;
constexpr std::uintptr_t LineBytes = 64;
// The lines each stage asks for: loadRow one per four records, the AVX2
// integration one per four columns, the AVX2 normals two per eight.
constexpr int LoadRowFirstLine = 0;
constexpr int IntegrateFirstLine = LoadRowFirstLine + N / 4;
constexpr int NormalsFirstLine = IntegrateFirstLine + Chunked / 4;

STAGE std::uintptr_t aimPrefetch(int r)
{
    const int ahead = r + PrefetchRows < N ? r + PrefetchRows : N - 1;
    rows.prefetchRow = reinterpret_cast<std::uintptr_t>(&points[ahead * N]) & ~(LineBytes - 1);
    return rows.prefetchRow;
}

// The addresses are integers because the last lines asked for lie past the
// end of the records; a prefetch never faults and is never read through.
STAGE void prefetchLine(std::uintptr_t row, int line)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    __builtin_prefetch(reinterpret_cast<const void*>(row + line * LineBytes), 0, 3);
}
#endif

inline int left(int c) { return c > 0 ? c - 1 : c; }
inline int right(int c) { return c < N - 1 ? c + 1 : c; }

constexpr std::uint32_t SignBit = 0x80000000u;
constexpr std::uint32_t ExponentBits = 0x7f800000u;

// All ones where the condition holds, else zero: lets the loops choose
// without branching, so that they vectorise.
STAGE std::uint32_t maskOf(bool condition) { return 0u - static_cast<std::uint32_t>(condition); }
STAGE std::uint32_t finiteMask(float f) { return maskOf((bitsOf(f) & ExponentBits) != ExponentBits); }
STAGE std::uint32_t zeroMask(float f) { return maskOf((bitsOf(f) & ~SignBit) == 0); }
STAGE std::uint32_t signOf(float f) { return bitsOf(f) & SignBit; }
STAGE float select(std::uint32_t mask, float a, float b) { return floatOf((bitsOf(a) & mask) | (bitsOf(b) & ~mask)); }

#include "water/wave_words.h"

// Copies what the step reads of row r out of its records. Four records at a
// time: the last four words of each (normal.z, velocity, nextHeight and the
// word holding isSource) come in one 16-byte load and a 4 x 4 transpose turns
// them into four-wide rows.
STAGE void loadRow(int r)
{
    static_assert(offsetof(SurfacePoint, nextHeight) == offsetof(SurfacePoint, velocity) + sizeof(float) &&
                      offsetof(SurfacePoint, isSource) == offsetof(SurfacePoint, nextHeight) + sizeof(float) &&
                      offsetof(SurfacePoint, velocity) == offsetof(SurfacePoint, normal) + 3 * sizeof(float),
                  "normal.z, velocity, nextHeight and isSource must be adjacent words");
    const SurfacePoint* p = &points[r * N];
    double* __restrict wide = oldRow(r);
    float* __restrict velocity = velocityRow(r);
    float* __restrict next = nextRow(r);
    int c = 0;
    bool source = false;
#if TIDEWELL_WORDS
#if TIDEWELL_X86
    const std::uintptr_t ahead = aimPrefetch(r);
#endif
    Words sources = zeroWords();
    for (; c + 4 <= N; c += 4) {
#if TIDEWELL_X86
        prefetchLine(ahead, LoadRowFirstLine + c / 4);
#endif
        Words a = loadWords(&p[c].normal.z);
        Words b = loadWords(&p[c + 1].normal.z);
        Words d = loadWords(&p[c + 2].normal.z);
        Words e = loadWords(&p[c + 3].normal.z);
        transposeWords(a, b, d, e);
        storeWords(velocity + c, b);
        storeWords(next + c, d);
        sources = orWords(sources, e);
        // Each old height takes part in five Laplacians: widen it once.
        storeWidened(wide + c, wordsOf(p[c].position.y, p[c + 1].position.y, p[c + 2].position.y, p[c + 3].position.y));
    }
    // Only the isSource byte of its word counts; the rest is padding.
    source = anyLowByte(sources);
#endif
    for (; c < N; ++c) {
        wide[c] = p[c].position.y;
        velocity[c] = p[c].velocity;
        next[c] = p[c].nextHeight;
        source |= p[c].isSource;
    }
    rows.hasSource[r % Slots] = source;
}

// Sources are rare: only a row that has one is searched for it.
STAGE void driveRow(int r, float t)
{
    if (!rows.hasSource[r % Slots]) {
        return;
    }
    const SurfacePoint* p = &points[r * N];
    float* next = nextRow(r);
    for (int c = 0; c < N; ++c) {
        if (p[c].isSource) {
            next[c] = static_cast<float>(std::sin(static_cast<double>(t) * p[c].frequency) * p[c].amplitude);
        }
    }
}

// Interior points only: rim rows are never integrated, nor columns 0 and
// N - 1.
STAGE void integrateRow(int r, float dt)
{
    const double* __restrict above = oldRow(r - 1);
    const double* __restrict here = oldRow(r);
    const double* __restrict below = oldRow(r + 1);
    float* __restrict velocity = velocityRow(r);
    float* __restrict next = nextRow(r);
    const double step = dt;
    for (int c = 1; c < N - 1; ++c) {
        const float laplacian = static_cast<float>(((here[c + 1] + here[c - 1]) + below[c] + above[c]) -
                                                   static_cast<double>(CentreWeight) * here[c]);
        const float v = static_cast<float>((static_cast<double>(laplacian) * step) * WaveStiffness + velocity[c]);
        velocity[c] = v;
        next[c] = static_cast<float>(step * v + next[c]);
    }
}

// normalized(cross(right - left, after - before)) from the committed heights.
//
// Right and left share z, and after and before share x, so u = right - left
// is (ux, uy, +0) and v = after - before is (+0, vy, vz), with ux and vz
// positive grid spans. The cross product's components are then single
// products of floats, which may run in float, except for the sign of a zero:
// x = uy * vz - (+0 * vy) is -0 only when uy is -0 and vy has no sign, and
// z = ux * vy - uy * (+0) is -0 only when vy is -0 and uy has no sign. The
// length is a sum of squares and stays in double. With finite uy and vy it is
// finite (the spans are below 1) and at least |y| > 0; an infinite or NaN uy
// or vy, where the full formula has a NaN component and so a zero normal,
// makes it infinite or NaN here.
STAGE void normalsOf(const float* __restrict before, const float* __restrict here, const float* __restrict after,
                     const float* __restrict columnSpan, float vz, float* __restrict nx, float* __restrict ny,
                     float* __restrict nz)
{
    float uyRow[N];
    uyRow[0] = here[1] - here[0];
    for (int c = 1; c < N - 1; ++c) {
        uyRow[c] = here[c + 1] - here[c - 1];
    }
    uyRow[N - 1] = here[N - 1] - here[N - 2];
    for (int c = 0; c < N; ++c) {
        const float ux = columnSpan[c];
        const float uy = uyRow[c];
        const float vy = after[c] - before[c];
        const float x = floatOf(bitsOf(uy * vz) & ~(zeroMask(uy) & signOf(vy)));
        const float y = -(ux * vz);
        const float z = floatOf(bitsOf(ux * vy) & ~(zeroMask(vy) & signOf(uy)));
        const float length = static_cast<float>(
            std::sqrt((static_cast<double>(x) * x + static_cast<double>(y) * y) + static_cast<double>(z) * z));
        // Where the length cannot divide, the normal is zero. The divisions
        // run in every lane, with a harmless divisor where they are not
        // wanted, so the loop has no branch.
        const std::uint32_t keep = maskOf(length != 0.0f) & finiteMask(length);
        const float divisor = select(keep, length, 1.0f);
        nx[c] = select(keep, x / divisor, 0.0f);
        ny[c] = select(keep, y / divisor, 0.0f);
        nz[c] = select(keep, z / divisor, 0.0f);
    }
}

STAGE void normalsRow(int r)
{
    normalsOf(nextRow(r > 0 ? r - 1 : r), nextRow(r), nextRow(r < N - 1 ? r + 1 : r), columnSpans(), rows.rowSpan[r],
              normalRow(0), normalRow(1), normalRow(2));
}

// The row's results back into its records: the committed height, the
// normal, the velocity and the next height. Stores dominate this stage, so
// normal and velocity, which lie side by side in a record, go in one 16-byte
// store: four records at a time are turned from rows into records with a
// 4 x 4 transpose.
STAGE void storeRow(int r)
{
    static_assert(offsetof(SurfacePoint, velocity) == offsetof(SurfacePoint, normal) + 3 * sizeof(float),
                  "normal and velocity must be adjacent");
    SurfacePoint* p = &points[r * N];
    const float* __restrict velocity = velocityRow(r);
    const float* __restrict next = nextRow(r);
    const float* __restrict nx = normalRow(0);
    const float* __restrict ny = normalRow(1);
    const float* __restrict nz = normalRow(2);
    int c = 0;
#if TIDEWELL_WORDS
    for (; c + 4 <= N; c += 4) {
        Words a = loadWords(nx + c);
        Words b = loadWords(ny + c);
        Words d = loadWords(nz + c);
        Words e = loadWords(velocity + c);
        transposeWords(a, b, d, e);
        const Words record[4] = {a, b, d, e};
        for (int k = 0; k < 4; ++k) {
            p[c + k].position.y = next[c + k];
            storeWords(&p[c + k].normal.x, record[k]);
            p[c + k].nextHeight = next[c + k];
        }
    }
#endif
    for (; c < N; ++c) {
        p[c].position.y = next[c];
        p[c].normal = {nx[c], ny[c], nz[c]};
        p[c].velocity = velocity[c];
        p[c].nextHeight = next[c];
    }
}

STAGE void measureSpans()
{
    // x depends on the column only and z on the row only, and neither
    // ever changes, so row 0 and column 0 give them for the whole grid.
    for (int c = 0; c < N; ++c) {
        columnSpans()[c] =
            static_cast<float>(static_cast<double>(points[right(c)].position.x) - points[left(c)].position.x);
        rows.rowSpan[c] =
            static_cast<float>(static_cast<double>(points[right(c) * N].position.z) - points[left(c) * N].position.z);
    }
}

// Stages supplies integrate(r, dt) and finish(r): the normals of row r and
// the row's results stored back into its records.
template <class Stages>
STAGE void fusedStep(float dt, float t)
{
    measureSpans();
    const bool drive = sourcesActive;

    // Row 0 is rim: driven (were a source there), never integrated.
    loadRow(0);
    loadRow(1);
    if (drive) {
        driveRow(0, t);
    }
    for (int r = 1; r < N - 1; ++r) {
        loadRow(r + 1);
        if (drive) {
            driveRow(r, t);
        }
        Stages::integrate(r, dt);
        Stages::finish(r - 1);
    }
    constexpr int last = N - 1;
    if (drive) {
        driveRow(last, t);
    }
    Stages::finish(last - 1);
    Stages::finish(last);
}

struct PortableStages {
    STAGE static void integrate(int r, float dt) { integrateRow(r, dt); }
    STAGE static void finish(int r)
    {
        normalsRow(r);
        storeRow(r);
    }
};

void stepPortable(float dt, float t) { fusedStep<PortableStages>(dt, t); }

using StepFunction = void (*)(float, float);

#if TIDEWELL_X86
// The integration and the normals written out in AVX2 lanes: the same
// operations in the same order as integrateRow and normalsOf, on whole
// chunks of a row.
struct Avx2Stages {
    // Four double lanes at a time over columns 0 .. Chunked - 1; the two rim
    // columns, which are not integrated, are put back afterwards.
    AVX2 static void integrate(int r, float dt)
    {
        const double* above = oldRow(r - 1);
        const double* here = oldRow(r);
        const double* below = oldRow(r + 1);
        float* velocity = velocityRow(r);
        float* next = nextRow(r);
        const float rimVelocity[2] = {velocity[0], velocity[N - 1]};
        const float rimNext[2] = {next[0], next[N - 1]};
        const __m256d step = _mm256_set1_pd(dt);
        // (laplacian * dt) * WaveStiffness in one product: laplacian * dt,
        // two floats, is exact in double, and so is dt * WaveStiffness
        // (WaveStiffness has ten significant bits), so both round the same
        // exact value once.
        const __m256d gain = _mm256_set1_pd(static_cast<double>(dt) * WaveStiffness);
        const __m256d centre = _mm256_set1_pd(CentreWeight);
        const std::uintptr_t ahead = rows.prefetchRow;
        for (int c = 0; c < Chunked; c += 4) {
            prefetchLine(ahead, IntegrateFirstLine + c / 4);
            const __m256d across = _mm256_add_pd(_mm256_loadu_pd(here + c + 1), _mm256_loadu_pd(here + c - 1));
            const __m256d sum =
                _mm256_add_pd(_mm256_add_pd(across, _mm256_load_pd(below + c)), _mm256_load_pd(above + c));
            const __m128 laplacian =
                _mm256_cvtpd_ps(_mm256_sub_pd(sum, _mm256_mul_pd(centre, _mm256_load_pd(here + c))));
            const __m128 v = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(laplacian), gain),
                                                           _mm256_cvtps_pd(_mm_load_ps(velocity + c))));
            _mm_store_ps(velocity + c, v);
            _mm_store_ps(next + c, _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(step, _mm256_cvtps_pd(v)),
                                                                 _mm256_cvtps_pd(_mm_load_ps(next + c)))));
        }
        velocity[0] = rimVelocity[0];
        velocity[N - 1] = rimVelocity[1];
        next[0] = rimNext[0];
        next[N - 1] = rimNext[1];
        // The lanes past the edge would otherwise carry their garbage on
        // from step to step.
        for (int k = N; k < Chunked; ++k) {
            velocity[k] = 0.0f;
            next[k] = 0.0f;
        }
    }

    // The normals of row r, eight lanes at a time, each chunk stored straight
    // into its records.
    AVX2 static void finish(int r)
    {
        const float* before = nextRow(r > 0 ? r - 1 : r);
        float* here = nextRow(r);
        const float* after = nextRow(r < N - 1 ? r + 1 : r);
        const float* columnSpan = columnSpans();
        const float* velocity = velocityRow(r);
        // here[c + 1] - here[c - 1] is then the one-sided difference at
        // either edge column, as normalsOf takes it.
        here[-1] = here[0];
        here[N] = here[N - 1];
        const float vz = rows.rowSpan[r];
        SurfacePoint* p = &points[r * N];
        const std::uintptr_t ahead = rows.prefetchRow;
        int c = 0;
        for (; c + Lanes <= N; c += Lanes) {
            prefetchLine(ahead, NormalsFirstLine + c / 4);
            prefetchLine(ahead, NormalsFirstLine + c / 4 + 1);
            normalChunk(here, before, after, columnSpan, velocity, vz, c, p + c, Lanes);
        }
        normalChunk(here, before, after, columnSpan, velocity, vz, c, p + c, N - c);
    }

    // See normalsOf for the reasoning: the cross product's components are
    // single float products apart from the signs of zeros, the length is a
    // sum of squares in double, and a length that is zero, infinite or NaN
    // gives a zero normal.
    AVX2 static void normalChunk(const float* here, const float* before, const float* after, const float* columnSpan,
                                 const float* velocity, float vz, int c, SurfacePoint* p, int count)
    {
        const __m256 zero = _mm256_setzero_ps();
        const __m256 uy = _mm256_sub_ps(_mm256_loadu_ps(here + c + 1), _mm256_loadu_ps(here + c - 1));
        const __m256 vy = _mm256_sub_ps(_mm256_load_ps(after + c), _mm256_load_ps(before + c));
        const __m256 ux = _mm256_load_ps(columnSpan + c);
        // Where uy (or vy) is a zero, its product is a zero too: clearing
        // the product's bits where vy (or uy) has them clears just its sign
        // when the other factor has one.
        const __m256 x = _mm256_andnot_ps(_mm256_and_ps(_mm256_cmp_ps(uy, zero, _CMP_EQ_OQ), vy),
                                          _mm256_mul_ps(uy, _mm256_set1_ps(vz)));
        // Rounding is symmetric: ux * -vz is -(ux * vz).
        const __m256 y = _mm256_mul_ps(ux, _mm256_set1_ps(-vz));
        const __m256 z =
            _mm256_andnot_ps(_mm256_and_ps(_mm256_cmp_ps(vy, zero, _CMP_EQ_OQ), uy), _mm256_mul_ps(ux, vy));
        const __m256 length = _mm256_set_m128(
            lengthOf(_mm256_extractf128_ps(x, 1), _mm256_extractf128_ps(y, 1), _mm256_extractf128_ps(z, 1)),
            lengthOf(_mm256_castps256_ps128(x), _mm256_castps256_ps128(y), _mm256_castps256_ps128(z)));
        const __m256 keep = _mm256_and_ps(_mm256_cmp_ps(length, zero, _CMP_GT_OQ),
                                          _mm256_cmp_ps(length, _mm256_set1_ps(__builtin_inff()), _CMP_LT_OQ));
        const __m256 nx = _mm256_and_ps(keep, _mm256_div_ps(x, length));
        const __m256 ny = _mm256_and_ps(keep, _mm256_div_ps(y, length));
        const __m256 nz = _mm256_and_ps(keep, _mm256_div_ps(z, length));
        const __m256 v = _mm256_load_ps(velocity + c);
        // Rows into records: a 4 x 4 transpose in each half gives normal and
        // velocity, side by side in a record, of records 0 .. 3 in the low
        // halves and of 4 .. 7 in the high ones.
        const __m256 xy0 = _mm256_unpacklo_ps(nx, ny), xy1 = _mm256_unpackhi_ps(nx, ny);
        const __m256 zv0 = _mm256_unpacklo_ps(nz, v), zv1 = _mm256_unpackhi_ps(nz, v);
        const __m256 record[4] = {_mm256_shuffle_ps(xy0, zv0, 0x44), _mm256_shuffle_ps(xy0, zv0, 0xee),
                                  _mm256_shuffle_ps(xy1, zv1, 0x44), _mm256_shuffle_ps(xy1, zv1, 0xee)};
        for (int k = 0; k < 4 && k < count; ++k) {
            _mm_storeu_ps(&p[k].normal.x, _mm256_castps256_ps128(record[k]));
        }
        for (int k = 4; k < count; ++k) {
            _mm_storeu_ps(&p[k].normal.x, _mm256_extractf128_ps(record[k - 4], 1));
        }
        for (int k = 0; k < count; ++k) {
            p[k].position.y = here[c + k];
            p[k].nextHeight = here[c + k];
        }
    }

    // float(sqrt((x * x + y * y) + z * z)) in double for four lanes.
    AVX2 static __m128 lengthOf(__m128 x, __m128 y, __m128 z)
    {
        const __m256d xd = _mm256_cvtps_pd(x), yd = _mm256_cvtps_pd(y), zd = _mm256_cvtps_pd(z);
        return _mm256_cvtpd_ps(_mm256_sqrt_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(xd, xd), _mm256_mul_pd(yd, yd)), _mm256_mul_pd(zd, zd))));
    }
};

// The step compiled for AVX2; chosen at run time where the CPU has it.
AVX2 __attribute__((flatten)) void stepAvx2(float dt, float t) { fusedStep<Avx2Stages>(dt, t); }

bool haveAvx2()
{
    // The choice is made during static initialisation: make sure the CPU
    // has been looked at by then.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

StepFunction chooseStep(StepPath path)
{
    const bool avx2 = path == StepPath::Avx2 || (path == StepPath::Auto && haveAvx2());
    return avx2 ? stepAvx2 : stepPortable;
}
#else
bool haveAvx2() { return false; }
StepFunction chooseStep(StepPath) { return stepPortable; }
#endif

StepFunction stepFunction = chooseStep(StepPath::Auto);

}  // namespace

bool setStepPath(StepPath path)
{
    if (path == StepPath::Avx2 && !haveAvx2()) {
        return false;
    }
    stepFunction = chooseStep(path);
    return true;
}

const char* stepPathName() { return stepFunction == stepPortable ? "portable" : "AVX2"; }

void stepSurface(float dt, float t) { stepFunction(dt, t); }
