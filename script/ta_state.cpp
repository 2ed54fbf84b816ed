/*
 * Holds the table of ta functions and finds a function's row by name.
 */
#include "script/ta_state.hpp"

namespace orv::script {

// A row's position is its identity, so keep the order in step with code that uses row numbers.
// Changing the count means changing kTaRows too: spare rows would have empty names.
const std::array<TaRow, kTaRows> kTaTable = {{
    {"sma", 1, 1},     {"ema", 1, 1},       {"rma", 1, 1},        {"wma", 1, 1},   {"vwma", 1, 1},
    {"hma", 1, 1},     {"alma", 1, 1},      {"linreg", 1, 1},     {"stdev", 1, 1}, {"dev", 1, 1},
    {"highest", 1, 1}, {"lowest", 1, 1},    {"change", 1, 1},     {"mom", 1, 1},   {"roc", 1, 1},
    {"rsi", 1, 1},     {"tr", 0, 1},        {"atr", 0, 1},        {"stoch", 3, 1}, {"cci", 1, 1},
    {"cum", 1, 1},     {"mfi", 1, 1},       {"dmi", 0, 3},        {"sar", 0, 1},   {"supertrend", 0, 3},
    {"vwap", 1, 1},    {"crossover", 2, 1}, {"crossunder", 2, 1}, {"cross", 2, 1}, {"macd", 1, 3},
    {"bb", 1, 3},      {"prev", 1, 1},      {"fixnan", 1, 1},
}};

// Exact, case-sensitive match: "sma" gives 0, a valid row, so test for -1.
int ta_row_of(std::string_view name) {
    for (std::size_t i = 0; i < kTaRows; ++i)
        if (kTaTable[i].name == name) return int(i);
    return -1;
}

}  // namespace orv::script
