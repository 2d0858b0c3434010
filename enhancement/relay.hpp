// The three tables' rows, handed to the main thread in the order of the rows,
// with what each table said held to be said in its place. Where the process
// may use two cores each table is read on a thread of its own; otherwise its
// blocks are filled on the main thread when they are needed. Either way the
// rows and the messages are the same. However a relay ends, it stops and
// joins its threads first.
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
    // Says what table t said up to row i, but what is about but at row i.
    void say_held(std::size_t t, std::int64_t i, About but = About::anything);
    // Whether table t holds a message about what at row i.
    bool holds(std::size_t t, std::int64_t i, About what) const;
    // The first row at or after i of t's current block that has something to
    // say or where reading failed; the end of the block if none.
    std::int64_t next_to_say(std::size_t t, std::int64_t i) const;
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
        // The main thread's place: its block, and the messages of it said.
        Rows* current = nullptr;
        std::size_t said = 0;
    };

    std::array<std::unique_ptr<Feed>, tables> feeds_;
    bool threaded_;
};

} // namespace enh
