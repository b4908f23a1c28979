// The hand-off queue every stage of the capture passes its items through.
#include "hand_off.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Many more items than the two there are pass from one producer through
// several consumers, each handed out in the order pushed with its place,
// and finished in that order however the consumers race.
TEST(HandOff, ItemsPassInOrderThroughAFixedPool)
{
    struct Item {
        int value = 0;
    };
    Item items[2];
    HandOff<Item> queue;
    for (Item& item : items) {
        queue.add(&item);
    }
    constexpr int Count = 2000;
    std::vector<int> finished;
    std::vector<std::thread> consumers;
    consumers.reserve(3);
    for (int c = 0; c < 3; ++c) {
        consumers.emplace_back([&] {
            Item* item = nullptr;
            long sequence = 0;
            while (queue.pop(item, sequence)) {
                const int value = item->value;
                queue.release(item);
                EXPECT_EQ(value, sequence);
                ASSERT_TRUE(queue.waitTurn(sequence));
                finished.push_back(value);  // one at a time: each in its turn
                queue.endTurn();
            }
        });
    }
    for (int i = 0; i < Count; ++i) {
        Item* item = queue.acquire();
        ASSERT_NE(item, nullptr);
        // Never one of the items still queued or being worked on.
        EXPECT_TRUE(item == &items[0] || item == &items[1]);
        item->value = i;
        queue.push(item);
    }
    queue.close();
    for (std::thread& consumer : consumers) {
        consumer.join();
    }
    ASSERT_EQ(finished.size(), static_cast<std::size_t>(Count));
    for (int i = 0; i < Count; ++i) {
        EXPECT_EQ(finished[static_cast<std::size_t>(i)], i);
    }
}

// Closing hands out what is queued first; stopping ends every wait at once,
// those begun before it and those after, and hands out nothing more, not
// even what was queued.
TEST(HandOff, CloseDrainsAndStopEndsEveryWait)
{
    int a = 1, b = 2;
    HandOff<int> closing;
    closing.add(&a);
    closing.push(closing.acquire());
    closing.close();
    int* got = nullptr;
    EXPECT_TRUE(closing.pop(got));
    EXPECT_EQ(got, &a);
    EXPECT_FALSE(closing.pop(got));
    EXPECT_FALSE(closing.stopped());

    HandOff<int> stopping;
    stopping.add(&a);
    stopping.add(&b);
    int* first = stopping.acquire();
    int* second = stopping.acquire();
    stopping.push(first);
    // Waiting for a free item, for a turn that never comes, and (once the
    // queued item is gone) for an item: each waits until the stop.
    std::thread waiters([&] {
        EXPECT_EQ(stopping.acquire(), nullptr);
        EXPECT_FALSE(stopping.waitTurn(5));
    });
    std::thread popper([&] {
        int* item = nullptr;
        long sequence = 0;
        while (stopping.pop(item, sequence)) {
            EXPECT_EQ(item, first);
        }
    });
    stopping.stop();
    waiters.join();
    popper.join();
    EXPECT_TRUE(stopping.stopped());
    // Released after the stop, an item is still never handed out again.
    stopping.release(second);
    EXPECT_EQ(stopping.acquire(), nullptr);
    stopping.push(second);
    EXPECT_FALSE(stopping.pop(got));
    EXPECT_FALSE(stopping.waitTurn(0));
}

}  // namespace
