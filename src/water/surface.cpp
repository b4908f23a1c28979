#include "water/surface.h"

#include <cstring>
#include <new>
#include <vector>

SurfacePoint* points = nullptr;
std::uint32_t* indices = nullptr;
int indexCount = 0;

namespace {

// Collects the triangle indices while the surface is built.
std::vector<std::uint32_t> indexList;

struct Source {
    int index;
    float amplitude;
    float frequency;
};

constexpr Source Sources[] = {
    {30 * GridSize + 100, 0.5f, 50.0f},  // column 100, row 30: rests at (5.0, 1.5)
    {80 * GridSize + 30, 0.5f, 50.0f},   // column 30, row 80: rests at (1.5, 4.0)
};

bool appendSquare(std::uint32_t k)
{
    // Two triangles, clockwise seen from +y: (c,r) (c+1,r) (c+1,r+1) and
    // (c,r) (c+1,r+1) (c,r+1).
    const std::uint32_t square[] = {k, k + 1, k + GridSize + 1, k, k + GridSize + 1, k + GridSize};
    try {
        indexList.insert(indexList.end(), std::begin(square), std::end(square));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

bool buildSurface()
{
    // A second call starts the surface over in the same storage, so the
    // pointers OpenGL holds stay valid, and allocates nothing.
    const bool first = points == nullptr;
    if (first) {
        points = new (std::nothrow) SurfacePoint[PointCount];
        if (points == nullptr) {
            return false;
        }
    }
    indexList.clear();
    bool listed = true;

    for (int c = 0; c < GridSize; ++c) {
        for (int r = 0; r < GridSize; ++r) {
            const int k = r * GridSize + c;
            SurfacePoint& p = points[k];
            p.position = {static_cast<float>(c * GridSpacing), 0.0f, static_cast<float>(r * GridSpacing)};
            p.normal = {0.0f, 1.0f, 0.0f};
            p.velocity = 0.0f;
            p.nextHeight = 0.0f;
            p.isSource = false;
            p.amplitude = 0.0f;
            p.frequency = 0.0f;
            if (listed && c < GridSize - 1 && r < GridSize - 1) {
                listed = appendSquare(static_cast<std::uint32_t>(k));
            }
        }
    }

    if (listed && indices == nullptr) {
        indices = new (std::nothrow) std::uint32_t[indexList.size()];
    }
    if (!listed || indices == nullptr) {
        // Nothing half made: a first build that fails leaves no surface.
        if (first) {
            delete[] points;
            points = nullptr;
        }
        indexList.clear();
        indexList.shrink_to_fit();
        return false;
    }
    std::memcpy(indices, indexList.data(), indexList.size() * sizeof(std::uint32_t));

    for (const Source& s : Sources) {
        points[s.index].isSource = true;
        points[s.index].amplitude = s.amplitude;
        points[s.index].frequency = s.frequency;
    }

    indexCount = static_cast<int>(indexList.size());
    indexList.clear();
    return true;
}
