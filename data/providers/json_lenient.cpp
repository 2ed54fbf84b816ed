#include "data/providers/json_lenient.hpp"

#include "data/json.hpp"

#include <array>
#include <charconv>

namespace orv::data {

std::optional<double> json_f64_lenient(const nlohmann::json& v) {
    if (v.is_number()) return v.get<double>();
    if (!v.is_string()) return std::nullopt;
    const std::string& s = v.get_ref<const std::string&>();
    std::string_view text = s;
    // from_chars takes no plus sign; a second sign after it stays an error.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double out = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return out;
}

std::optional<std::pair<std::string_view, std::string_view>> split_quote_currency(std::string_view ticker) {
    static constexpr std::array<std::string_view, 12> kEndings = {"USDT", "USDC", "FDUSD", "BUSD", "DAI", "USD",
                                                                  "EUR",  "GBP",  "JPY",   "BTC",  "ETH", "TRY"};
    for (std::string_view end : kEndings) {
        if (ticker.size() <= end.size() || !ticker.ends_with(end)) continue;
        return std::pair{ticker.substr(0, ticker.size() - end.size()), ticker.substr(ticker.size() - end.size())};
    }
    return std::nullopt;
}

}  // namespace orv::data
