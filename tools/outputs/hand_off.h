#pragma once

// A hand-off between threads through a fixed set of items, so that memory
// stays bounded however many pass: a producer takes a free item (waiting
// while all are in use), fills it and pushes it; consumers pop items in the
// order pushed and release each once done with it. Nobody spins.
//
// The queue holds the items' addresses, not the items: whoever adds them
// owns them and outlives the queue's use of them.
//
// Ending: close says no more will be pushed, and consumers take what is
// queued before pop returns false; stop gives up, and every wait, now or
// later, ends at once (acquire gives nullptr, pop and waitTurn false). Items
// queued when stop comes are never handed out; they are not released, as
// no acquire would take them. Waiters are woken after the lock is let go.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

template <typename Item>
class HandOff {
public:
    // One more item to hand out, free at first.
    void add(Item* item)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(item);
    }

    // A free item (the one released last, warm in the cache), or nullptr
    // once stopped.
    Item* acquire()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return stopped_ || !free_.empty(); });
        if (stopped_) {
            return nullptr;
        }
        Item* item = free_.back();
        free_.pop_back();
        return item;
    }

    void push(Item* item)
    {
        change([&] { ready_.push_back(item); });
    }

    // The next item and its place in the push order (0, 1, ...). False once
    // closed and empty, or stopped.
    bool pop(Item*& item, long& sequence)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return stopped_ || closed_ || !ready_.empty(); });
        if (stopped_ || ready_.empty()) {
            return false;
        }
        item = ready_.front();
        ready_.pop_front();
        sequence = popped_++;
        return true;
    }
    bool pop(Item*& item)
    {
        long sequence = 0;
        return pop(item, sequence);
    }

    void release(Item* item)
    {
        change([&] { free_.push_back(item); });
    }

    // For consumers that finish items in push order: waits until the items
    // before sequence are finished (each by endTurn). False if stopped first.
    bool waitTurn(long sequence)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || turn_ == sequence; });
        return !stopped_;
    }
    void endTurn()
    {
        change([&] { ++turn_; });
    }

    void close()
    {
        change([&] { closed_ = true; });
    }
    void stop()
    {
        change([&] { stopped_ = true; });
    }
    bool stopped() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return stopped_;
    }

private:
    template <typename Change>
    void change(Change&& apply)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            apply();
        }
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Item*> free_;
    std::deque<Item*> ready_;
    long popped_ = 0;
    long turn_ = 0;
    bool closed_ = false;
    bool stopped_ = false;
};
