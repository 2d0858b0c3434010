#include "relay.hpp"

#include <exception>
#include <utility>

namespace enh {

Relay::Relay(std::array<Table*, tables> read, bool threaded) : threaded_(threaded) {
    for (std::size_t t = 0; t < tables; ++t) {
        // On the heap: the blocks of rows are too large for some stacks.
        feeds_[t] = std::make_unique<Feed>(read[t]);
    }
    if (!threaded_) return;
    // However a thread ends, the main thread is woken, and fails where it
    // waits for rows that will not come.
    try {
        for (auto& feed : feeds_)
            feed->producer.start([table = feed->table](Rows& b) { return fill_rows(*table, b); });
    } catch (...) {
        stop();
        throw;
    }
}

void Relay::stop() {
    for (auto& feed : feeds_) feed->producer.stop();
}

Relay::~Relay() { stop(); }

const Rows* Relay::rows_at(std::size_t t, std::int64_t i) {
    Feed& f = *feeds_[t];
    auto holds = [i](const Rows* b) {
        return b && b->first <= i && i < b->first + static_cast<std::int64_t>(b->count);
    };
    if (holds(f.current)) return f.current;
    if (threaded_) {
        if (f.current) f.producer.release();
        f.current = f.producer.take();
    } else {
        fill_rows(*f.table, f.alone);
        f.current = &f.alone;
    }
    return holds(f.current) ? f.current : nullptr;
}

std::string Relay::failure(std::size_t t) { return threaded_ ? feeds_[t]->producer.failure() : ""; }

} // namespace enh
