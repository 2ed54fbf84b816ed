// A script compiled as the Pine tests compile one: a stock, in UTC, on the
// ticker given; a failed compile fails the test with the compiler's words.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pine/compile.hpp"

namespace orv::pine::test_script {

inline std::shared_ptr<const CompiledScript> compiled(const std::string& src, std::string ticker = "NASDAQ:AAPL") {
    CompileEnv env;
    env.symbol.ticker_id = std::move(ticker);
    env.symbol.timezone = "UTC";
    env.symbol.type = "stock";
    auto r = compile_script(src, "t", env);
    EXPECT_TRUE(r.has_value()) << (r ? "" : pine_error_fmt(r.error()));
    return r ? r->script : nullptr;
}

}  // namespace orv::pine::test_script
