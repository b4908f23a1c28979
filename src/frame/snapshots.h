#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "viewer/camera.h"
#include "water/snapshot.h"

// A run's state (the water, the clock and the camera) at some of its frames,
// so that going back to frame N restores the nearest snapshot at or before N
// and steps on from there. At most Count are held, every Spacing-th frame;
// when they are all taken the spacing doubles and every other one goes, so
// they always cover the run so far and a seek steps at most one spacing: 32
// frames in a run of up to 512, 2 x the run's length / Count beyond. When the
// run's future is replaced, the spacing goes back to what the shorter run
// gives, so that the snapshots to come follow its length; those kept before
// the change stay as far apart as the longer run had them.
class RunSnapshots {
public:
    static constexpr int Count = 16;
    static constexpr std::int64_t FirstSpacing = 32;
    // What the snapshots hold when all are taken (the page's memory).
    static constexpr std::size_t Bytes = Count * (WaterSnapshot::Bytes + sizeof(Camera));

    // None held; the spacing back to its first.
    void clear();
    // Takes one of the state now if frame is one to keep and none is held
    // for it. Call between a frame's step and its keys.
    void offer(std::int64_t frame);
    // The frame of the latest snapshot at or before frame, or 0 when none is
    // held.
    std::int64_t latestAtOrBefore(std::int64_t frame) const;
    // Restores the latest snapshot at or before frame and returns its
    // frame, or returns 0 and restores nothing when none is held: frame 0
    // is the start, which the caller makes again.
    std::int64_t restoreAtOrBefore(std::int64_t frame) const;
    // Forgets those after frame, whose future has changed; the snapshots
    // to come are spaced as in a run that has reached frame.
    void dropAfter(std::int64_t frame);

private:
    struct Slot;
    const Slot* latest(std::int64_t frame) const;
    static std::int64_t spacingAt(std::int64_t frame);

    struct Slot {
        std::int64_t frame = -1;  // -1: free
        WaterSnapshot water;
        Camera camera;
    };
    std::array<Slot, Count> slots_;
    std::int64_t spacing_ = FirstSpacing;
};
