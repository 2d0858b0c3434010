// Blocks handed over from one thread to another, in order, through a ring of
// a few blocks that both reuse: the producer waits while all are full, the
// consumer while all are empty and the producer has not finished. Why the
// producer finished early, if it did, passes over the same way.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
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

} // namespace enh
