#include "frame/snapshots.h"

#include <algorithm>

void RunSnapshots::clear()
{
    for (Slot& slot : slots_) {
        slot.frame = -1;
    }
    spacing_ = FirstSpacing;
}

void RunSnapshots::offer(std::int64_t frame)
{
    if (frame <= 0 || frame % spacing_ != 0) {
        return;
    }
    Slot* free = nullptr;
    for (Slot& slot : slots_) {
        if (slot.frame == frame) {
            return;  // the same state again: a replay reaches the same floats
        }
        if (slot.frame < 0 && free == nullptr) {
            free = &slot;
        }
    }
    if (free == nullptr) {
        // With 32 to 512 held, frame 544 doubles the spacing to 64 and frees the eight odd
        // multiples of 32. 544 is not a multiple of 64, so it is not kept; 576 is the next that
        // can be.
        spacing_ *= 2;
        for (Slot& slot : slots_) {
            if (slot.frame % spacing_ != 0) {
                slot.frame = -1;
                if (free == nullptr) {
                    free = &slot;
                }
            }
        }
        if (frame % spacing_ != 0 || free == nullptr) {
            return;
        }
    }
    free->frame = frame;
    free->water.take();
    free->camera = camera;
}

const RunSnapshots::Slot* RunSnapshots::latest(std::int64_t frame) const
{
    const Slot* best = nullptr;
    for (const Slot& slot : slots_) {
        if (slot.frame >= 0 && slot.frame <= frame && (best == nullptr || slot.frame > best->frame)) {
            best = &slot;
        }
    }
    return best;
}

std::int64_t RunSnapshots::latestAtOrBefore(std::int64_t frame) const
{
    const Slot* best = latest(frame);
    return best == nullptr ? 0 : best->frame;
}

std::int64_t RunSnapshots::restoreAtOrBefore(std::int64_t frame) const
{
    const Slot* best = latest(frame);
    if (best == nullptr) {
        return 0;
    }
    best->water.restore();
    // The method is const for the slots only: it overwrites the global camera.
    camera = best->camera;
    return best->frame;
}

// The spacing of a run that has gone straight to frame: it doubles on the
// frame after Count snapshots, (Count + 1) x the spacing.
std::int64_t RunSnapshots::spacingAt(std::int64_t frame)
{
    std::int64_t spacing = FirstSpacing;
    while ((Count + 1) * spacing <= frame) {
        spacing *= 2;
    }
    return spacing;
}

void RunSnapshots::dropAfter(std::int64_t frame)
{
    for (Slot& slot : slots_) {
        if (slot.frame > frame) {
            slot.frame = -1;
        }
    }
    // Never wider than it was: the snapshots kept are multiples of the
    // spacing they were taken at, and so of every narrower one, which the
    // doubling then thins out as it would have.
    spacing_ = std::min(spacing_, spacingAt(frame));
}
