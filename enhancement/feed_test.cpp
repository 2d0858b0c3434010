#include "walk.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using namespace enh;

namespace {

constexpr Variant v = variant(9);

// The three tables of rows cases, each value three halves of its pure value.
struct Tables {
    // A memory cursor reads the text where it is.
    std::string pure_text, result_text, params_text;
    std::atomic<bool> compare{true};
    ResultTable pure, result;
    ParameterTable params;

    explicit Tables(long long rows)
        : pure_text(results(rows, 2)), result_text(results(rows, 3)),
          params_text(datos(rows)), pure{"enhance9", v.pure_file, true, v, memory_cursor(pure_text),
                                         rows,       compare},
          result{"enhance9", v.result_file, false, v, memory_cursor(result_text), rows, compare},
          params{"enhance9", parameter_file, v, memory_cursor(params_text), rows} {}
    static std::string results(long long rows, int value) {
        std::string text;
        for (long long i = 1; i <= rows; ++i)
            text += std::to_string(i) + " 0 0 " + std::to_string(value) + " 0 0\n";
        return text;
    }
    static std::string datos(long long rows) {
        std::string text;
        for (long long i = 0; i < rows; ++i) text += "1 2 0.05 4 5 6 0.3 8 9\n";
        return text;
    }
};

} // namespace

// Read on threads of their own or on the caller's, the tables give the same
// rows, in order.
TEST(Feed, GivesTheRowsInOrderOnThreadsOrNot) {
    const long long rows = 5000;
    for (bool threaded : {false, true}) {
        SCOPED_TRACE(threaded);
        Tables t(rows);
        auto pure = std::make_unique<Feed<ResultTable, ResultRows>>(t.pure, threaded);
        auto result = std::make_unique<Feed<ResultTable, ResultRows>>(t.result, threaded);
        auto params = std::make_unique<Feed<ParameterTable, Records>>(t.params, threaded);
        for (std::int64_t i = 0; i < rows; ++i) {
            const ResultRows* p = pure->at(i);
            const ResultRows* r = result->at(i);
            const Records* d = params->at(i);
            ASSERT_TRUE(p && r && d) << i;
            auto k = static_cast<std::size_t>(i - p->first);
            ASSERT_EQ(p->index[k], i + 1);
            ASSERT_EQ(r->value[k] / p->value[k], 1.5);
            std::size_t kd = static_cast<std::size_t>(i - d->first);
            std::size_t from = kd == 0 ? 0 : d->text_end[kd - 1];
            ASSERT_EQ(std::string(d->text.data() + from, d->text_end[kd] - from),
                      "0.050000\t0.300000\t");
        }
    }
}

// Whatever is thrown while the threads read, the feeds stop their threads as
// they end, and join them: none reads on after it, and none had read to the
// end, as the blocks waiting to be taken hold only some of the rows.
TEST(Feed, StopsAndJoinsItsThreadWhenSomethingIsThrown) {
    const long long rows = 100000;
    Tables t(rows);
    try {
        auto pure = std::make_unique<Feed<ResultTable, ResultRows>>(t.pure, true);
        auto result = std::make_unique<Feed<ResultTable, ResultRows>>(t.result, true);
        auto params = std::make_unique<Feed<ParameterTable, Records>>(t.params, true);
        ASSERT_NE(pure->at(0), nullptr);
        throw std::runtime_error("out of memory");
    } catch (const std::runtime_error&) {
    }
    const std::int64_t read[] = {t.pure.row, t.result.row, t.params.row};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::int64_t later[] = {t.pure.row, t.result.row, t.params.row};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_LT(read[k], rows) << k;
        EXPECT_EQ(later[k], read[k]) << k;
    }
}
