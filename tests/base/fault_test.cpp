/*
 * Throws a panic and a std::runtime_error and checks, inside the handler while the exception is
 * still current, what describe_current_exception tells of each: the message, a fault flag set for
 * the panic alone, and a trace that names the throwing function.
 */
#include "base/fault.hpp"

#include <gtest/gtest.h>

namespace orv::base {
namespace {

// Kept out of line so that it has a frame of its own; inlined into the test, its name could be
// absent from the trace.
[[gnu::noinline]] void throws_deep() { panic("index out of range"); }
[[gnu::noinline]] void throws_foreign(int n) {
    if (n > 0) throw std::runtime_error("boom");
}

TEST(Fault, CarriesMessageAndTraceOfThrowPoint) {
    try {
        throws_deep();
        FAIL() << "panic returned";
    } catch (...) {
        auto caught = describe_current_exception();
        EXPECT_EQ(caught.message, "index out of range");
        EXPECT_TRUE(caught.fault);
        EXPECT_NE(caught.trace.find("throws_deep"), std::string::npos) << caught.trace;
    }
}

TEST(Fault, DescribesForeignExceptions) {
    try {
        throws_foreign(1);
    } catch (...) {
        auto caught = describe_current_exception();
        EXPECT_EQ(caught.message, "boom");
        EXPECT_FALSE(caught.fault);
        // The stack of the throw point, with the thrower named.
        EXPECT_NE(caught.trace.find("throws_foreign"), std::string::npos) << caught.trace;
    }
}

}  // namespace
}  // namespace orv::base
