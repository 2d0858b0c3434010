// The three tables' blocks of rows, handed to the main thread in the order of
// the rows. Where the process may use two cores each table is read on a
// thread of its own; otherwise its blocks are filled on the main thread when
// they are needed. Either way the blocks are the same. However a relay ends,
// it stops and joins its threads first.
#pragma once

#include "handoff.hpp"
#include "table.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace enh {

class Relay {
  public:
    static constexpr std::size_t tables = 3;

    // Takes the tables; with threaded, reads each on a thread of its own.
    Relay(std::array<Table*, tables> read, bool threaded);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // The block of table t that holds row i, taken when the main thread
    // reaches it; null where t gives none, as when its thread stopped early.
    const Rows* rows_at(std::size_t t, std::int64_t i);
    // Why t's thread stopped early, if it did.
    std::string failure(std::size_t t);

    // Stops and joins the threads; the relay gives no more rows.
    void stop();

  private:
    struct Feed {
        // Made by a constructor, so that its blocks are not zeroed first.
        explicit Feed(Table* read) : table(read) {}
        Table* table;
        Producer<Rows> producer{};
        Rows alone; // without threads
        Rows* current = nullptr; // the main thread's block
    };

    std::array<std::unique_ptr<Feed>, tables> feeds_;
    bool threaded_;
};

} // namespace enh
