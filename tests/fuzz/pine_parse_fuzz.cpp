// libFuzzer target: any bytes through the Pine lexer, token pass, parser,
// timeframe reader and compiler must give a result or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pine/compile.hpp"
#include "pine/parser.hpp"
#include "pine/run.hpp"
#include "pine/timeframe_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto lines = orv::pine::pine_lex(text);
    if (lines) {
        auto split = orv::pine::pine_token_pass(std::move(*lines));
        auto tree = orv::pine::pine_parse(split);
        if (tree)
            for (const auto& s : *tree) (void)orv::pine::ast_to_string(orv::pine::clone_stmt(s));
    }
    (void)orv::pine::parse_timeframe(text.substr(0, 32));
    orv::pine::CompileEnv env;
    env.symbol.ticker_id = "NASDAQ:AAPL";
    env.symbol.type = "stock";
    env.libraries.push_back({"Lib", "library(\"Lib\")\nexport f(x) => x\n"});
    (void)orv::pine::compile_script(text, "fuzz", std::move(env));
    return 0;
}
