// A thread that fills blocks and hands them over in order through a ring of a few that both sides
// reuse: it waits while all are full, the consumer while all are empty and it has not ended.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace enh {

template <class Block, std::size_t Size = 4> class Producer {
  public:
    // User-provided, so that Producer{} does not zero the blocks first.
    Producer() {}
    ~Producer() { stop(); }

    // fill(block) fills one, true where more follow; the thread ends then, on a throw or on stop().
    template <class Fill> void start(Fill fill) {
        thread_ = std::thread([this, fill]() mutable {
            try {
                for (bool more = true; more;) {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [this] { return stopped_ || full_ < Size; });
                    if (stopped_) break;
                    Block& block = blocks_[(first_ + full_) % Size];
                    lock.unlock();
                    more = fill(block);
                    lock.lock();
                    ++full_;
                    changed_.notify_all();
                }
            } catch (const std::exception& e) {
                std::lock_guard lock(mutex_);
                failure_ = e.what();
            }
            std::lock_guard lock(mutex_);
            ended_ = true;
            changed_.notify_all();
        });
    }
    // The next block filled; null once the thread has ended and every block it filled is taken.
    Block* take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return full_ > 0 || ended_; });
        return full_ > 0 ? &blocks_[first_] : nullptr;
    }
    // Gives the taken block back to be filled again.
    void release() {
        std::lock_guard lock(mutex_);
        first_ = (first_ + 1) % Size;
        --full_;
        changed_.notify_all();
    }
    // What fill threw, once take has returned null; "" where it threw nothing.
    std::string failure() {
        std::lock_guard lock(mutex_);
        return failure_;
    }
    // The consumer takes no more: the thread ends, and is joined.
    void stop() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            changed_.notify_all();
        }
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::array<Block, Size> blocks_;
    std::size_t first_ = 0; // the oldest full block
    std::size_t full_ = 0;
    bool stopped_ = false;
    bool ended_ = false;
    std::string failure_;
    std::thread thread_;
};

} // namespace enh
