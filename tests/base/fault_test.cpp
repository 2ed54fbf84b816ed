#include "base/fault.hpp"

#include <gtest/gtest.h>

namespace orv::base {
namespace {

[[gnu::noinline]] void throws_deep() { panic("index out of range"); }

TEST(Fault, CarriesMessageAndTraceOfThrowPoint) {
    try {
        throws_deep();
        FAIL() << "panic returned";
    } catch (...) {
        auto caught = describe_current_exception();
        EXPECT_EQ(caught.message, "index out of range");
        EXPECT_FALSE(caught.trace.empty());
    }
}

TEST(Fault, DescribesForeignExceptions) {
    try {
        throw std::runtime_error("boom");
    } catch (...) {
        auto caught = describe_current_exception();
        EXPECT_EQ(caught.message, "boom");
        EXPECT_TRUE(caught.trace.empty());
    }
}

}  // namespace
}  // namespace orv::base
