// The symbol search dialog's state: the query, the newest results for the
// newest search serial, the selection and what a chosen symbol is for.
#pragma once

#include "core/symbol.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orv::app {

// What a chosen symbol is for; 0 to 2 are also the placement of a compared series.
enum class SymbolTarget : std::uint8_t {
    CompareSameScale = 0,
    CompareNewScale = 1,
    CompareNewPane = 2,
    OpenOnChart = 3,
    AddToWatchlist = 4,
};

// 255 shows every kind; any other value is an asset class.
inline constexpr std::uint8_t kFilterAll = 255;

struct SymbolDialog {
    std::optional<std::size_t> cursor_request;
    std::string query;
    std::vector<core::Symbol> results;
    std::optional<std::string> last_key;
    std::unordered_map<std::string, std::pair<double, double>> quotes;  // last price, previous close
    std::unordered_set<std::string> peeked;
    std::uint64_t serial = 0;
    std::uint64_t final_serial = 0;
    std::uint64_t partial_serial = 0;
    double enter_time = 0.0;
    std::size_t cursor = 0;
    std::size_t selected = 0;
    double last_peek = -std::numeric_limits<double>::infinity();
    bool enter_pending = false;
    bool navigated = false;
    bool initialized = false;
    SymbolTarget target = SymbolTarget::OpenOnChart;
    std::uint8_t filter = kFilterAll;
    // The height the comparison's placement rows add to the search, as last
    // drawn: the dialog opens with its top where the plain search's is.
    float placement_rows_h = 0.0f;
};

}  // namespace orv::app
