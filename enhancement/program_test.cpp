/*
 * Runs guarded on small functions that throw or return, and compares the exit status and the exact
 * text on standard error.
 */
#include "program.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using namespace enh;

// What a run throws is said, with the exit status 1; memory that runs out
// is said in words.
TEST(Program, SaysWhatARunThrows) {
    struct Case {
        int (*run)(int, char**);
        int status;
        std::string said;
    };
    // std::bad_alloc is itself a std::exception, so the first case holds only while guarded
    // catches it first. The last shows that a plain return keeps its status and prints nothing.
    const Case cases[] = {
        {[](int, char**) -> int { throw std::bad_alloc(); }, 1,
         "enhance9: memory ran out: the tools need about 20 MB, whatever the number of cases; "
         "check the limit that the shell (ulimit -v) or the batch system sets on this run\n"},
        {[](int, char**) -> int { throw std::runtime_error("Resource temporarily unavailable"); },
         1, "enhance9: Resource temporarily unavailable\n"},
        {[](int, char**) { return 0; }, 0, ""},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        int status = guarded("enhance9", c.run, 0, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        EXPECT_EQ(status, c.status);
    }
}
