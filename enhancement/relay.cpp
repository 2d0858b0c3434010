#include "relay.hpp"

#include "messages.hpp"

#include <algorithm>
#include <exception>
#include <utility>

namespace enh {

Relay::Relay(std::array<Table*, tables> read, bool threaded) : threaded_(threaded) {
    for (std::size_t t = 0; t < tables; ++t) {
        // On the heap: the blocks of rows are too large for some stacks.
        feeds_[t] = std::make_unique<Feed>(read[t]);
    }
    if (!threaded_) return;
    try {
        for (auto& feed : feeds_) start(*feed);
    } catch (...) {
        stop();
        throw;
    }
}

void Relay::start(Feed& feed) {
    feed.thread = std::thread([&f = feed] {
        // However the thread ends, the main thread is woken, and fails
        // where it waits for rows that will not come.
        std::string failure;
        try {
            for (bool more = true; more;) {
                Rows* b = f.handoff.claim();
                if (!b) break;
                more = fill_rows(*f.table, *b);
                f.handoff.publish();
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
        f.handoff.finish(std::move(failure));
    });
}

void Relay::stop() {
    for (auto& feed : feeds_) {
        if (!feed->thread.joinable()) continue;
        feed->handoff.stop();
        feed->thread.join();
    }
}

Relay::~Relay() { stop(); }

const Rows* Relay::rows_at(std::size_t t, std::int64_t i) {
    Feed& f = *feeds_[t];
    auto holds = [i](const Rows* b) {
        return b && b->first <= i && i < b->first + static_cast<std::int64_t>(b->count);
    };
    if (holds(f.current)) return f.current;
    if (threaded_) {
        if (f.current) f.handoff.release();
        f.current = f.handoff.take();
    } else {
        fill_rows(*f.table, f.alone);
        f.current = &f.alone;
    }
    f.said = 0;
    return holds(f.current) ? f.current : nullptr;
}

void Relay::say_held(std::size_t t, std::int64_t i, About but) {
    Feed& f = *feeds_[t];
    const std::vector<Message>& m = f.current->messages;
    for (; f.said < m.size() && m[f.said].row <= i; ++f.said)
        if (but == About::anything || m[f.said].about != but || m[f.said].row != i)
            report(f.table->program, m[f.said].what);
}

bool Relay::holds(std::size_t t, std::int64_t i, About what) const {
    const std::vector<Message>& m = feeds_[t]->current->messages;
    return std::any_of(m.begin(), m.end(),
                       [&](const Message& x) { return x.row == i && x.about == what; });
}

std::int64_t Relay::next_to_say(std::size_t t, std::int64_t i) const {
    const Feed& f = *feeds_[t];
    const Rows& b = *f.current;
    std::int64_t next = b.first + static_cast<std::int64_t>(b.count);
    if (f.said < b.messages.size()) next = std::min(next, b.messages[f.said].row);
    if (b.fails_at >= i) next = std::min(next, b.fails_at);
    return next;
}

std::string Relay::failure(std::size_t t) { return threaded_ ? feeds_[t]->handoff.failure() : ""; }

} // namespace enh
