// The three tables' blocks of rows, handed to the walk in row order. Where the process may use two
// cores each table is read on a thread of its own, else its blocks are filled when needed: the
// blocks are the same either way. However a relay ends, it first stops and joins its threads.
#pragma once

#include "handoff.hpp"
#include "table.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace enh {

class Relay {
  public:
    Relay(ResultTable& pure, ResultTable& result, ParameterTable& params, bool threaded);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // The block holding row i, taken as the walk reaches it; null if none, as when its thread quit.
    const ResultRows* pure_at(std::int64_t i);
    const ResultRows* result_at(std::int64_t i);
    const Records* records_at(std::int64_t i);
    // Why table t's thread (pure, result, datos.txt) stopped early, if it did.
    std::string failure(std::size_t t);

    // Stops and joins the threads; the relay gives no more rows.
    void stop();

  private:
    template <class T, class B> struct Feed {
        // Made by a constructor, so that its blocks are not zeroed first.
        explicit Feed(T& read) : table(read) {}
        T& table;
        Producer<B> producer{};
        B alone; // without threads
        B* current = nullptr;
    };
    template <class T, class B> const B* at(Feed<T, B>& f, std::int64_t i);

    // On the heap: the blocks are too large for some stacks.
    std::unique_ptr<Feed<ResultTable, ResultRows>> pure_, result_;
    std::unique_ptr<Feed<ParameterTable, Records>> params_;
    bool threaded_;
};

} // namespace enh
