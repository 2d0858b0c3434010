/*
 * Moves three tables forward a block at a time as rows are asked for. A row in a table's current
 * block is answered from it; any other gives that block up for the next, from the producer or
 * filled on the spot, so rows must be asked for in ascending order.
 */
#include "relay.hpp"

#include <exception>
#include <utility>

namespace enh {

Relay::Relay(ResultTable& pure, ResultTable& result, ParameterTable& params, bool threaded)
    : pure_(std::make_unique<Feed<ResultTable, ResultRows>>(pure)),
      result_(std::make_unique<Feed<ResultTable, ResultRows>>(result)),
      params_(std::make_unique<Feed<ParameterTable, Records>>(params)), threaded_(threaded) {
    if (!threaded_) return;
    // However a thread ends the walk is woken, failing where it waits for rows that will not come.
    auto start = [](auto& f) {
        f.producer.start([&t = f.table](auto& b) { return fill_rows(t, b); });
    };
    try {
        start(*pure_);
        start(*result_);
        start(*params_);
    } catch (...) {
        // The destructor does not run when a constructor throws, so threads already started are
        // stopped here.
        stop();
        throw;
    }
}

void Relay::stop() {
    pure_->producer.stop();
    result_->producer.stop();
    params_->producer.stop();
}

Relay::~Relay() { stop(); }

template <class T, class B> const B* Relay::at(Feed<T, B>& f, std::int64_t i) {
    auto holds = [i](const B* b) {
        return b && b->first <= i && i < b->first + static_cast<std::int64_t>(b->count);
    };
    if (holds(f.current)) return f.current;
    if (threaded_) {
        // Pointers given out earlier for this table must not be used past here.
        if (f.current) f.producer.release();
        f.current = f.producer.take();
    } else {
        fill_rows(f.table, f.alone);
        f.current = &f.alone;
    }
    // One advance a call: after rows 0 to 99, row 100 fetches once, and a block of count 0 gives
    // null.
    return holds(f.current) ? f.current : nullptr;
}

const ResultRows* Relay::pure_at(std::int64_t i) { return at(*pure_, i); }
const ResultRows* Relay::result_at(std::int64_t i) { return at(*result_, i); }
const Records* Relay::records_at(std::int64_t i) { return at(*params_, i); }

std::string Relay::failure(std::size_t t) {
    if (!threaded_) return "";
    return t == 0   ? pure_->producer.failure()
           : t == 1 ? result_->producer.failure()
                    : params_->producer.failure();
}

} // namespace enh
