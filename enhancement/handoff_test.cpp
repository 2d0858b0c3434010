#include "handoff.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace enh;

// The consumer takes every block that the producer published, in order, and
// then learns that no more will come instead of waiting for ever.
TEST(Handoff, TheConsumerLearnsThatTheProducerHasFinished) {
    Handoff<int, 2> ring;
    std::thread producer([&ring] {
        for (int i = 1; i <= 5; ++i) {
            *ring.claim() = i;
            ring.publish();
        }
        ring.finish();
    });
    for (int i = 1; i <= 5; ++i) {
        int* b = ring.take();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(*b, i);
        ring.release();
    }
    EXPECT_EQ(ring.take(), nullptr);
    producer.join();
}

// A producer whose ring is full learns that the consumer has stopped.
TEST(Handoff, TheProducerLearnsThatTheConsumerHasStopped) {
    Handoff<int, 2> ring;
    for (int i = 0; i < 2; ++i) {
        *ring.claim() = i;
        ring.publish();
    }
    std::thread consumer([&ring] { ring.stop(); });
    EXPECT_EQ(ring.claim(), nullptr);
    consumer.join();
}

// Why the producer ended early passes to the consumer with the end.
TEST(Handoff, TheConsumerLearnsWhyTheProducerEnded) {
    Handoff<int, 2> ring;
    std::thread producer([&ring] {
        *ring.claim() = 1;
        ring.publish();
        ring.finish("out of memory");
    });
    ASSERT_NE(ring.take(), nullptr);
    ring.release();
    EXPECT_EQ(ring.take(), nullptr);
    EXPECT_EQ(ring.failure(), "out of memory");
    producer.join();
}
