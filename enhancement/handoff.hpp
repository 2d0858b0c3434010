// Blocks handed over from one thread to another, in order, through a ring of
// a few blocks that both reuse: the producer waits while all are full, the
// consumer while all are empty and the producer has not finished. Why the
// producer finished early, if it did, passes over the same way. A Producer
// is the thread that fills them: the one way the programs read on another
// thread.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace enh {

template <class Block, std::size_t Size = 4> class Handoff {
  public:
    // Made by a constructor, so that the blocks are made by theirs, not
    // zeroed first.
    Handoff() {}
    // The producer's next block to fill; null once the consumer has stopped.
    Block* claim() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopped_ || full_ < Size; });
        return stopped_ ? nullptr : &blocks_[(first_ + full_) % Size];
    }
    // Hands the claimed block over.
    void publish() {
        std::lock_guard lock(mutex_);
        ++full_;
        changed_.notify_all();
    }
    // The producer publishes no more, however it ended; failure says why it
    // ended early, if it did.
    void finish(std::string failure = {}) {
        std::lock_guard lock(mutex_);
        finished_ = true;
        failure_ = std::move(failure);
        changed_.notify_all();
    }
    // Why the producer ended early, once take has returned null.
    std::string failure() {
        std::lock_guard lock(mutex_);
        return failure_;
    }
    // The consumer's next block, as the producer published it; null once the
    // producer has finished and every block it published has been taken.
    Block* take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return full_ > 0 || finished_; });
        return full_ > 0 ? &blocks_[first_] : nullptr;
    }
    // Gives the taken block back to be filled again.
    void release() {
        std::lock_guard lock(mutex_);
        first_ = (first_ + 1) % Size;
        --full_;
        changed_.notify_all();
    }
    // The consumer takes no more: the producer's claim returns null.
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<Block, Size> blocks_;
    std::size_t first_ = 0; // the oldest full block
    std::size_t full_ = 0;
    bool stopped_ = false;
    bool finished_ = false;
    std::string failure_;
};

// A thread that fills blocks, one after another, and hands each over, until
// fill says there are no more or throws; however it ends, the consumer learns
// that it has, and why where it ended early. It is stopped and joined as it
// is destroyed, or before.
template <class Block, std::size_t Size = 4> class Producer {
  public:
    Producer() {}
    ~Producer() { stop(); }
    Producer(const Producer&) = delete;
    Producer& operator=(const Producer&) = delete;

    // fill(block) fills a block, and returns whether more follow.
    template <class Fill> void start(Fill fill) {
        thread_ = std::thread([this, fill]() mutable {
            std::string failure;
            try {
                for (bool more = true; more;) {
                    Block* b = handoff_.claim();
                    if (!b) break;
                    more = fill(*b);
                    handoff_.publish();
                }
            } catch (const std::exception& e) {
                failure = e.what();
            }
            handoff_.finish(std::move(failure));
        });
    }
    // As Handoff's.
    Block* take() { return handoff_.take(); }
    void release() { handoff_.release(); }
    std::string failure() { return handoff_.failure(); }
    // The consumer takes no more; the thread ends.
    void stop() {
        if (!thread_.joinable()) return;
        handoff_.stop();
        thread_.join();
    }

  private:
    Handoff<Block, Size> handoff_;
    std::thread thread_;
};

} // namespace enh
