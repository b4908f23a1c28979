#include "water/wave.h"

#if defined(__x86_64__) || defined(__i386__)
#define TIDEWELL_X86 1
#include <emmintrin.h>
#else
#define TIDEWELL_X86 0
#endif

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "water/surface.h"

float simTime = 0.0f;
bool sourcesActive = true;

namespace {

// The stages are inlined into each compiled form of the step below, so that
// each form gets them in its own instruction set.
#define STAGE __attribute__((always_inline)) inline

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

struct Rows {
    double oldHeight[Slots][N];  // heights before this step
    float velocity[Slots][N];
    float nextHeight[Slots][N];  // once the row is integrated, its committed heights
    bool hasSource[Slots];
    float columnSpan[N];  // x of the right neighbour minus x of the left one
    float rowSpan[N];     // z of the after neighbour minus z of the before one
    float normal[3][N];   // one row's normals, x, y, z
};

// Scratch for one step; static so that a step allocates nothing.
Rows rows;

inline int left(int c) { return c > 0 ? c - 1 : c; }
inline int right(int c) { return c < N - 1 ? c + 1 : c; }

STAGE std::uint32_t bitsOf(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

STAGE float floatOf(std::uint32_t b)
{
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

constexpr std::uint32_t SignBit = 0x80000000u;
constexpr std::uint32_t ExponentBits = 0x7f800000u;

// All ones where the condition holds, else zero: lets the loops choose
// without branching, so that they vectorise.
STAGE std::uint32_t maskOf(bool condition) { return 0u - static_cast<std::uint32_t>(condition); }
STAGE std::uint32_t finiteMask(float f) { return maskOf((bitsOf(f) & ExponentBits) != ExponentBits); }
STAGE std::uint32_t zeroMask(float f) { return maskOf((bitsOf(f) & ~SignBit) == 0); }
STAGE std::uint32_t signOf(float f) { return bitsOf(f) & SignBit; }
STAGE float select(std::uint32_t mask, float a, float b) { return floatOf((bitsOf(a) & mask) | (bitsOf(b) & ~mask)); }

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
    double* __restrict wide = rows.oldHeight[r % Slots];
    float* __restrict velocity = rows.velocity[r % Slots];
    float* __restrict next = rows.nextHeight[r % Slots];
    int c = 0;
    bool source = false;
#if TIDEWELL_X86
    __m128i sources = _mm_setzero_si128();
    for (; c + 4 <= N; c += 4) {
        __m128 a = _mm_loadu_ps(&p[c].normal.z);
        __m128 b = _mm_loadu_ps(&p[c + 1].normal.z);
        __m128 d = _mm_loadu_ps(&p[c + 2].normal.z);
        __m128 e = _mm_loadu_ps(&p[c + 3].normal.z);
        _MM_TRANSPOSE4_PS(a, b, d, e);
        _mm_storeu_ps(velocity + c, b);
        _mm_storeu_ps(next + c, d);
        sources = _mm_or_si128(sources, _mm_castps_si128(e));
        // Each old height takes part in five Laplacians: widen it once.
        const __m128 height = _mm_setr_ps(p[c].position.y, p[c + 1].position.y, p[c + 2].position.y,
                                          p[c + 3].position.y);
        _mm_storeu_pd(wide + c, _mm_cvtps_pd(height));
        _mm_storeu_pd(wide + c + 2, _mm_cvtps_pd(_mm_movehl_ps(height, height)));
    }
    // Only the isSource byte of its word counts; the rest is padding.
    source = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(sources, _mm_set1_epi32(0xff)), _mm_setzero_si128())) !=
             0xffff;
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
    float* next = rows.nextHeight[r % Slots];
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
    const double* __restrict above = rows.oldHeight[(r - 1) % Slots];
    const double* __restrict here = rows.oldHeight[r % Slots];
    const double* __restrict below = rows.oldHeight[(r + 1) % Slots];
    float* __restrict velocity = rows.velocity[r % Slots];
    float* __restrict next = rows.nextHeight[r % Slots];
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
    normalsOf(rows.nextHeight[(r > 0 ? r - 1 : r) % Slots], rows.nextHeight[r % Slots],
              rows.nextHeight[(r < N - 1 ? r + 1 : r) % Slots], rows.columnSpan, rows.rowSpan[r], rows.normal[0],
              rows.normal[1], rows.normal[2]);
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
    const float* __restrict velocity = rows.velocity[r % Slots];
    const float* __restrict next = rows.nextHeight[r % Slots];
    const float* __restrict nx = rows.normal[0];
    const float* __restrict ny = rows.normal[1];
    const float* __restrict nz = rows.normal[2];
    int c = 0;
#if TIDEWELL_X86
    for (; c + 4 <= N; c += 4) {
        __m128 a = _mm_loadu_ps(nx + c);
        __m128 b = _mm_loadu_ps(ny + c);
        __m128 d = _mm_loadu_ps(nz + c);
        __m128 e = _mm_loadu_ps(velocity + c);
        _MM_TRANSPOSE4_PS(a, b, d, e);
        const __m128 record[4] = {a, b, d, e};
        for (int k = 0; k < 4; ++k) {
            p[c + k].position.y = next[c + k];
            _mm_storeu_ps(&p[c + k].normal.x, record[k]);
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
        rows.columnSpan[c] =
            static_cast<float>(static_cast<double>(points[right(c)].position.x) - points[left(c)].position.x);
        rows.rowSpan[c] =
            static_cast<float>(static_cast<double>(points[right(c) * N].position.z) - points[left(c) * N].position.z);
    }
}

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
        integrateRow(r, dt);
        normalsRow(r - 1);
        storeRow(r - 1);
    }
    constexpr int last = N - 1;
    if (drive) {
        driveRow(last, t);
    }
    normalsRow(last - 1);
    storeRow(last - 1);
    normalsRow(last);
    storeRow(last);
}

void stepPortable(float dt, float t) { fusedStep(dt, t); }

using StepFunction = void (*)(float, float);

#if TIDEWELL_X86
// The same stages compiled for AVX2; chosen at run time where the CPU has it.
__attribute__((target("avx2"))) void stepAvx2(float dt, float t) { fusedStep(dt, t); }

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

void stepSurface(float dt, float t) { stepFunction(dt, t); }

void advanceSimulation()
{
    simTime = static_cast<float>(static_cast<double>(simTime) + TimeStep);
    if (simTime > SourceCutoffTime) {
        sourcesActive = false;
    }
    stepSurface(TimeStep, simTime);
}

void resetSimulation()
{
    simTime = 0.0f;
    sourcesActive = true;
}
