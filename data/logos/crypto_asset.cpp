/*
 * Cuts a ticker down to its base asset in fixed steps: endings and separators first, then one
 * quote currency, then aliases or a multiplier, and last a check that also lower-cases.
 */
#include "data/logos/crypto_asset.hpp"

#include <algorithm>

namespace orv::data {
namespace {

bool crypto_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Drops `prefix` when at least two characters follow it and the first is a letter.
bool drop_multiplier(std::string& t, std::string_view prefix) {
    // "1000PEPE" becomes "PEPE", while "1000" stays whole.
    if (!t.starts_with(prefix) || t.size() < prefix.size() + 2 || !crypto_ascii_letter(t[prefix.size()])) return false;
    t.erase(0, prefix.size());
    return true;
}

}  // namespace

std::optional<std::string> crypto_base_asset(std::string_view ticker) {
    std::string t(ticker);
    while (t.ends_with(".P")) t.resize(t.size() - 2);
    std::erase_if(t, [](char c) { return c == '-' || c == '/' || c == '_'; });
    static constexpr std::string_view kQuotes[] = {"USDT", "USDC", "FDUSD", "BUSD", "TUSD", "DAI",
                                                   "USD",  "EUR",  "GBP",   "TRY",  "BTC",  "ETH"};
    // USD must come after the longer names that end in it, or "BTCFDUSD" would leave "BTCFD".
    for (std::string_view q : kQuotes) {
        // XBTUSD is bitcoin against the dollar, not "XB" against TUSD.
        if (q == "TUSD" && t == "XBTUSD") continue;
        // Two characters must remain, so a plain "BTC" is not emptied by its own name.
        if (t.ends_with(q) && t.size() >= q.size() + 2) {
            t.resize(t.size() - q.size());
            break;
        }
    }
    if (t == "XBT") t = "BTC";
    else if (t == "XDG") t = "DOGE";
    else if (!(t.size() >= 7 && drop_multiplier(t, "1000000")) && !drop_multiplier(t, "1000")) drop_multiplier(t, "1M");
    if (t.empty()) return std::nullopt;
    for (char& c : t) {
        if (!crypto_ascii_letter(c) && !(c >= '0' && c <= '9')) return std::nullopt;
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return t;
}

}  // namespace orv::data
