/*
 * Turns a chart symbol id into a Yahoo ticker: the index table is asked first, then the exchange
 * prefix picks the suffix, and an id without a prefix comes back unchanged.
 */
#include "data/providers/yahoo/ticker.hpp"

#include "core/catalogues.hpp"

namespace orv::data {

std::string yahoo_ticker_for(std::string_view id) {
    if (auto t = core::world_index_yahoo_ticker(id)) return std::string(*t);
    auto colon = id.find(':');
    if (colon == std::string_view::npos) return std::string(id);
    std::string_view ex = id.substr(0, colon);
    std::string rest(id.substr(colon + 1));
    if (ex == "FX") return rest + "=X";
    if (ex == "NSE") return yahoo_nse_ticker(rest);
    if (ex == "BSE") return rest + ".BO";
    if (ex == "CME" || ex == "CBOT" || ex == "COMEX" || ex == "NYMEX" || ex == "ICEUS" || ex == "ICEEUR") {
        // Only the front contract has a continuous Yahoo ticker.
        if (rest.size() < 2 || !rest.ends_with("1!")) return rest;
        // Drops the "1!": "COMEX:GC1!" becomes "GC=F", and "ICEEUR:BRN1!" becomes "BZ=F".
        std::string root = rest.substr(0, rest.size() - 2);
        return root == "BRN" ? std::string("BZ=F") : root + "=F";
    }
    return rest;
}

std::string yahoo_nse_ticker(std::string_view ticker) { return std::string(ticker) + ".NS"; }

}  // namespace orv::data
