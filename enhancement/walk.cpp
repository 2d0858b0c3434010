#include "walk.hpp"

#include "messages.hpp"

#include <algorithm>
#include <utility>

namespace enh {

Walk::Walk(const char* program, const Variant& v, std::array<Cursor, 3> cursors, long long rows,
           bool threaded)
    : rows_(rows), pure_(program, v.pure_file, true, v, std::move(cursors[P]), rows, compare_),
      result_(program, v.result_file, false, v, std::move(cursors[R]), rows, compare_),
      params_(program, parameter_file, v, std::move(cursors[D]), rows),
      pure_feed_(std::make_unique<Feed<ResultTable, ResultRows>>(pure_, threaded)),
      result_feed_(std::make_unique<Feed<ResultTable, ResultRows>>(result_, threaded)),
      params_feed_(std::make_unique<Feed<ParameterTable, Records>>(params_, threaded)) {}

void Walk::stop() {
    pure_feed_->stop();
    result_feed_->stop();
    params_feed_->stop();
}

const Block& Walk::block(std::size_t t) const {
    if (t == P) return *pure_rows_;
    if (t == R) return *result_rows_;
    return *records_;
}

void Walk::say_held(std::size_t t, std::int64_t i) {
    const std::vector<Message>& m = block(t).messages;
    for (std::size_t& k = said_[t]; k < m.size() && m[k].row <= i; ++k)
        report(pure_.program, m[k].what);
}

std::int64_t Walk::next_to_say(std::size_t t, std::int64_t i) const {
    const Block& b = block(t);
    std::int64_t next = b.first + static_cast<std::int64_t>(b.count);
    if (said_[t] < b.messages.size()) next = std::min(next, b.messages[said_[t]].row);
    if (b.fails_at >= i) next = std::min(next, b.fails_at);
    return next;
}

// Whether the indexes of rows p and r part from where the first compared stood, which sets it. A
// row without both values, or with an index not whole, is not compared.
bool Walk::parts(std::size_t p, std::size_t r) {
    const ResultRows &pr = *pure_rows_, &rr = *result_rows_;
    auto loose = [](const ResultRows& b, std::size_t k) {
        return !b.loose.empty() &&
               std::find(b.loose.begin(), b.loose.end(), b.first + static_cast<std::int64_t>(k)) !=
                   b.loose.end();
    };
    if (!pr.whole[p] || !rr.whole[r] || loose(pr, p) || loose(rr, r)) return false;
    const wide apart = wide{rr.index[r]} - pr.index[p];
    if (!apart_) apart_ = apart;
    return apart != *apart_;
}

// The first row from i on, before run, where the indexes part. Where both blocks' indexes count up
// from their tables' first, the difference holds throughout and the rows need no look.
[[gnu::noinline]] std::int64_t Walk::quiet_until(std::int64_t i, std::int64_t run) {
    const ResultRows &pr = *pure_rows_, &rr = *result_rows_;
    for (; i < run; ++i) {
        if (apart_ && pr.counted && rr.counted && rr.origin - pr.origin == *apart_) return run;
        ++looked_at_;
        auto p = static_cast<std::size_t>(i - pr.first), r = static_cast<std::size_t>(i - rr.first);
        if (parts(p, r)) break;
    }
    return i;
}

bool Walk::fail() {
    stop();
    ended_ = failed_ = true;
    return false;
}

// What the tables said after their last row, and what all their rows tell: each result table's
// order, where the two part, pure values of 0, rows written as nan, and rows after the N-th.
bool Walk::say_last() {
    stop();
    if (rows_ <= 0) return false;
    for (std::size_t t : {P, R, D}) {
        say_held(t, rows_);
        if (block(t).fails_at == rows_) return fail();
    }
    const Disorder pure_order = pure_.order.verdict(), result_order = result_.order.verdict();
    const bool older_count = params_.more_at.line != 0; // datos.txt has more records too
    for (const ResultTable* t : {&pure_, &result_})
        if (t->order.verdict() != Disorder::none)
            report(t->program,
                   disorder(t->name, t->order, rows_, older_count || t->more_at.line != 0));
    // Where both tables are out of order the two warnings do not tell that their rows part.
    if (parted_ && pure_order != Disorder::none && result_order != Disorder::none)
        report(
            result_.program,
            index_differs(result_.name, parted_->result_at, parted_->result_index, pure_.name,
                          parted_->pure_at, parted_->pure_index, parted_->apart,
                          pure_order == Disorder::shuffled || result_order == Disorder::shuffled));
    if (pure_.zeros > 0)
        report(pure_.program, pure_zero(pure_.name, pure_.zero_at, pure_.first_zero + 1,
                                        pure_.zeros, pure_.last_zero + 1));
    for (const ResultTable* t : {&pure_, &result_})
        if (t->spoiled > 1) report(t->program, spoiled_rows(t->name, t->spoiled));
    // More rows in a result table and more records in datos.txt: N.txt is older than both. Rows of
    // two runs are said with the order.
    for (const ResultTable* t : {&pure_, &result_})
        if (t->more_at.line != 0 && !older_count && t->order.verdict() != Disorder::restarted)
            report(t->program, more_rows(t->name, t->more_at, rows_));
    if (older_count)
        report(params_.program, more_records(*params_.variant, params_.more_at, rows_));
    return false;
}

bool Walk::next(Stretch& s) {
    if (ended_) return false;
    const std::int64_t i = row_;
    if (i >= rows_) {
        ended_ = true;
        return say_last();
    }
    pure_rows_ = pure_feed_->at(i);
    result_rows_ = pure_rows_ ? result_feed_->at(i) : nullptr;
    records_ = result_rows_ ? params_feed_->at(i) : nullptr;
    const Block* const taken[] = {pure_rows_, result_rows_, records_};
    for (std::size_t t : {P, R, D}) {
        if (!taken[t]) {
            const char* name = t == P ? pure_.name : t == R ? result_.name : params_.name;
            std::string why = t == P   ? pure_feed_->failure()
                              : t == R ? result_feed_->failure()
                                       : params_feed_->failure();
            report(pure_.program,
                   reading_stopped(name, t == D ? unit(params_) : unit(pure_), i + 1, why));
            return fail();
        }
        if (taken[t]->first != block_first_[t]) {
            block_first_[t] = taken[t]->first;
            said_[t] = 0;
        }
    }
    const ResultRows &pr = *pure_rows_, &rr = *result_rows_;
    s = {&pr, &rr, records_, i, i + 1};
    const std::int64_t run =
        std::min({next_to_say(P, i), next_to_say(R, i), next_to_say(D, i), rows_});
    // A table whose rows a missing or extra field shifted says nothing more by its indexes.
    const bool compare = compare_.load(std::memory_order_relaxed) &&
                         !(pr.shifted_from >= 0 && pr.shifted_from <= i) &&
                         !(rr.shifted_from >= 0 && rr.shifted_from <= i);
    const bool alone = run == i;
    if (!alone) {
        s.to = compare ? quiet_until(i, run) : run;
        if (s.to > i) {
            row_ = s.to;
            return true;
        }
        s.to = i + 1;
    }
    row_ = i + 1;
    auto p = static_cast<std::size_t>(i - pr.first), r = static_cast<std::size_t>(i - rr.first);
    // Two tables each in its own order keep their indexes apart alike: where they part, one's order
    // broke, which says why at the end, with where they parted where both did.
    if (compare && parts(p, r)) {
        compare_.store(false, std::memory_order_relaxed);
        parted_ = Parted{rr.index_at[r].value.position(), rr.index[r],
                         pr.index_at[p].value.position(), pr.index[p], *apart_};
    }
    if (alone) {
        say_held(P, i);
        say_held(R, i);
        say_held(D, i);
        if (pr.fails_at == i || rr.fails_at == i || records_->fails_at == i) return fail();
    }
    return true;
}

} // namespace enh
