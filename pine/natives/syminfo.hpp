// Symbol information as scripts read it (syminfo.*), the ticker functions and
// the bar-state flags of the current bar.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pine/error.hpp"
#include "pine/value.hpp"

namespace orv::pine {

std::string syminfo_ticker(std::string_view id);
std::string syminfo_prefix(std::string_view id);
std::string syminfo_basecurrency(std::string_view id, std::string_view currency);
double syminfo_mincontract(double min_contract, std::string_view type);
std::int64_t syminfo_pricescale(double mintick);

Value ticker_new(const Value& prefix, const Value& ticker);
Value ticker_standard(const Value& symbol, std::string_view id);
PineError ticker_heikinashi_error();

// Where the current bar stands in the run.
struct BarState {
    std::uint64_t index = 0;
    std::uint64_t count = 0;
    bool forming = false;
    bool replay = false;
    bool new_session = false;
    std::int64_t bar_time = 0;
};
// "barstate.*", "last_bar_index", "last_bar_time" and "session.*"; na for another name.
Value bar_state_value(std::string_view name, const BarState& s);

}  // namespace orv::pine
