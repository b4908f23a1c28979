#include "water/drop.h"

#include "water/surface.h"

namespace {

constexpr int N = GridSize;

bool interior(int i) { return i >= 1 && i <= N - 2; }

}  // namespace

void applyDrop(int column, int row)
{
    if (!interior(column) || !interior(row)) {
        return;
    }
    constexpr int reach = DropRadius - 1;  // farthest column or row a point of the disc may be off
    constexpr double radiusSquared = static_cast<double>(DropRadius) * DropRadius;
    for (int r = row - reach; r <= row + reach; ++r) {
        for (int c = column - reach; c <= column + reach; ++c) {
            const int dc = c - column, dr = r - row;
            const int distanceSquared = dc * dc + dr * dr;
            if (!interior(c) || !interior(r) || distanceSquared >= DropRadius * DropRadius) {
                continue;
            }
            SurfacePoint& p = points[r * N + c];
            const double rest = 1.0 - distanceSquared / radiusSquared;
            // The step starts from position.y and adds to nextHeight: both
            // must hold the new height, or the step would undo the drop.
            const float height = static_cast<float>(static_cast<double>(p.position.y) - DropDepth * (rest * rest));
            p.position.y = height;
            p.nextHeight = height;
        }
    }
}
