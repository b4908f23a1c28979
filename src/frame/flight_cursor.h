#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The one rule of a flight's end: a key or a drop acts after the frame it
// comes with has been drawn, so a flight that ends at lastFrame holds only
// those of the frames before it, but for keys there that stop the run with
// Esc (stopsThere: a flight stopped by Esc on the frame it ends). The key and
// drop scripts refuse what it leaves out; a shared link leaves it out.
constexpr bool flightEndHolds(std::int64_t frame, std::int64_t lastFrame, bool stopsThere = false)
{
    return frame < lastFrame || (frame == lastFrame && stopsThere);
}

// A flight's entries of one kind (its keys, its drops), each with the frame
// it comes after, in order, and the place of the next one to be handled.
// Besides a script's entries it takes those that come as the run goes, and
// goes back to an earlier frame, for a run kept as a timeline. Entry has a
// std::int64_t frame.
template <class Entry>
class FlightCursor {
public:
    explicit FlightCursor(std::vector<Entry> entries = {}) : entries_(std::move(entries)) {}

    // The next entry to be handled after frame, or false when frame has no
    // more. Frames must be asked for in ascending order (after a rewind,
    // from the frame rewound to).
    bool next(std::int64_t frame, Entry& entry)
    {
        while (next_ < entries_.size() && entries_[next_].frame < frame) {
            ++next_;  // a frame the caller never asked for
        }
        if (next_ < entries_.size() && entries_[next_].frame == frame) {
            entry = entries_[next_++];
            return true;
        }
        return false;
    }

    // An entry handled just now, after entry.frame, that the script did not
    // hold: kept after those of its frame, before those still to come.
    void handled(const Entry& entry)
    {
        rewind(entry.frame + 1);
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(next_), entry);
        ++next_;
    }

    // An entry that came just now, after entry.frame, to be handled with the
    // next frame's (a drop, which falls before the next step): kept after
    // those of its frame, and not yet handled.
    void add(const Entry& entry)
    {
        const auto place = std::upper_bound(entries_.begin(), entries_.end(), entry.frame,
                                            [](std::int64_t f, const Entry& e) { return f < e.frame; });
        const auto at = static_cast<std::size_t>(place - entries_.begin());
        entries_.insert(place, entry);
        if (next_ > at) {
            ++next_;
        }
    }

    // The next entry to be handled becomes the first of frame.
    void rewind(std::int64_t frame)
    {
        next_ = static_cast<std::size_t>(std::lower_bound(entries_.begin(), entries_.end(), frame,
                                                          [](const Entry& e, std::int64_t f) { return e.frame < f; }) -
                                         entries_.begin());
    }

    // Forgets every entry after frame.
    void dropAfter(std::int64_t frame)
    {
        const auto first = std::upper_bound(entries_.begin(), entries_.end(), frame,
                                            [](std::int64_t f, const Entry& e) { return f < e.frame; });
        entries_.erase(first, entries_.end());
        next_ = std::min(next_, entries_.size());
    }

    // Every entry, handled or to come, in order.
    const std::vector<Entry>& entries() const { return entries_; }

protected:
    std::vector<Entry> entries_;
    std::size_t next_ = 0;  // the next entry to be handled
};
