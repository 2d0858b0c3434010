#include "handoff.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace enh;

// The consumer takes every block that the producer filled, in order, and
// then learns that no more will come instead of waiting for ever.
TEST(Handoff, TheConsumerLearnsThatTheProducerHasFinished) {
    Producer<int, 2> producer;
    int filled = 0;
    producer.start([&filled](int& b) {
        b = ++filled;
        return filled < 5;
    });
    for (int i = 1; i <= 5; ++i) {
        int* b = producer.take();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(*b, i);
        producer.release();
    }
    EXPECT_EQ(producer.take(), nullptr);
    EXPECT_EQ(producer.failure(), "");
}

// A producer whose ring is full learns that the consumer has stopped, and
// ends: stop returns, and no block was filled past the ring's.
TEST(Handoff, TheProducerLearnsThatTheConsumerHasStopped) {
    Producer<int, 2> producer;
    std::atomic<int> filled = 0;
    producer.start([&filled](int& b) {
        b = ++filled;
        return true;
    });
    while (filled < 2) std::this_thread::yield();
    producer.stop();
    EXPECT_EQ(filled, 2);
}

// Why the producer ended early passes to the consumer with the end.
TEST(Handoff, TheConsumerLearnsWhyTheProducerEnded) {
    Producer<int, 2> producer;
    int filled = 0;
    producer.start([&filled](int& b) {
        if (filled++ == 1) throw std::runtime_error("out of memory");
        b = 1;
        return true;
    });
    ASSERT_NE(producer.take(), nullptr);
    producer.release();
    EXPECT_EQ(producer.take(), nullptr);
    EXPECT_EQ(producer.failure(), "out of memory");
}
