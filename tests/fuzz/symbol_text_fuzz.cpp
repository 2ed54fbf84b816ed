// libFuzzer target: any text as a symbol expression (tokens, tree, its
// evaluation, its text forms and the symbol it resolves to), a timeframe text
// and a symbol id must give a result or nothing, never a crash or a runaway.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalogues.hpp"
#include "core/symbol_text.hpp"
#include "core/timeframe.hpp"
#include "data/expr.hpp"

namespace {

// A typed query or a stored formula has no length bound of its own; the
// parser's bound on tokens (kMaxExpressionTokens) is the program's.

void expression(std::string_view text) {
    namespace d = orv::data;
    (void)d::tokenize_expression(text);
    (void)d::is_symbol_expression(text);
    auto parsed = d::parse_expression(text);
    if (parsed) {
        std::vector<double> values(parsed->symbols.size(), 2.0);
        (void)d::eval_expression(parsed->root, values);
        (void)d::eval_expression(parsed->root, {});  // fewer values than symbols
        (void)d::format_expression_tree(parsed->root, parsed->symbols, d::ExpressionStyle::Id);
        (void)d::format_expression_tree(parsed->root, parsed->symbols, d::ExpressionStyle::Description);
        auto copy = parsed->root.clone();
        std::vector<std::size_t> mapping(parsed->symbols.size());
        for (std::size_t i = 0; i < mapping.size(); ++i) mapping[i] = mapping.size() - 1 - i;
        d::remap_expression_symbols(copy, mapping);
        (void)d::eval_expression(copy, values);
        // The ids it names are symbol ids in their own right.
        for (const std::string& s : parsed->symbols) {
            (void)orv::core::default_symbol_info(s);
            (void)orv::core::exchange_time_zone(s);
        }
    }
    static const std::vector<orv::core::Symbol> known{orv::core::default_symbol_info("BINANCE:BTCUSDT"),
                                                      orv::core::default_symbol_info("NASDAQ:AAPL")};
    (void)d::resolve_symbol_expression(text, known);
    (void)d::format_expression_term(text, known);
}

void timeframe(std::string_view text) {
    const auto tf = orv::core::parse_timeframe_text(text);
    if (!tf) return;
    // What it reads back as must read again as the same interval.
    const std::string again = orv::core::format_timeframe(*tf);
    const auto back = orv::core::parse_timeframe_text(again);
    if (!back || !(*back == *tf)) std::abort();
    (void)tf->length_ms();
    (void)orv::core::timeframe_in_bounds(*tf);
}

void symbol_id(std::string_view text) {
    (void)orv::core::symbol_exchange(text);
    (void)orv::core::symbol_ticker(text);
    (void)orv::core::default_symbol_info(text);
    (void)orv::core::exchange_time_zone(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    expression(text);
    timeframe(text);
    symbol_id(text);
    return 0;
}
