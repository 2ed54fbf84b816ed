#include "data/overview/crypto_sectors.hpp"

namespace orv::data {

namespace {

using SV = std::string_view;

constexpr SV kPayments[] = {"BTC",  "XRP", "XLM", "LTC", "BCH", "BSV", "XMR", "ZEC",
                            "DASH", "XEC", "DCR", "KAS", "ETC", "DGB", "RVN", "ZEN"};
constexpr SV kLayer1[] = {
    "ETH", "SOL", "TRX",  "ADA",  "AVAX", "SUI", "TON",  "NEAR", "DOT",   "HBAR", "ICP", "APT",  "ALGO", "ATOM", "VET",
    "SEI", "XTZ", "KAIA", "EGLD", "FLR",  "XDC", "S",    "FTM",  "MON",   "EOS",  "NEO", "IOTA", "QTUM", "ONE",  "MINA",
    "KSM", "CFX", "BERA", "INJ",  "HASH", "XPL", "LUNC", "LUNA", "WAVES", "ZIL",  "ICX", "ROSE", "CELO", "KDA",  "A"};
constexpr SV kLayer2[] = {"ARB",   "OP",  "POL",   "MATIC", "MNT", "STRK", "STX", "ZK",    "IMX",
                          "METIS", "SKL", "MANTA", "BLAST", "LRC", "CELR", "ZRO", "TAIKO", "SCR"};
constexpr SV kExchange[] = {"BNB", "OKB", "LEO", "CRO",  "WBT", "BGB",  "GT",
                            "KCS", "HTX", "MX",  "NEXO", "TWT", "BTSE", "BORG"};
// CAKE once: a coin is one tile.
constexpr SV kDefi[] = {"HYPE", "UNI",   "AAVE",  "ENA",    "ONDO",  "SKY",   "MKR",  "MORPHO", "JUP",
                        "CAKE", "RAY",   "CRV",   "PENDLE", "LDO",   "COMP",  "RUNE", "AERO",   "JTO",
                        "CVX",  "SYRUP", "ETHFI", "ASTER",  "DYDX",  "1INCH", "SNX",  "GMX",    "SUSHI",
                        "KMNO", "FLUID", "MET",   "LIT",    "WLFI",  "JST",   "SUN",  "FF",     "OHM",
                        "BAL",  "YFI",   "EIGEN", "ORCA",   "DRIFT", "COW",   "RPL",  "QNT"};
constexpr SV kInfra[] = {"LINK", "FIL", "AR",    "GRT",  "PYTH", "TIA",  "THETA", "ENS", "TRAC", "W",    "AXL",
                         "BAT",  "BTT", "STORJ", "API3", "BAND", "ANKR", "JASMY", "HNT", "IOTX", "POWR", "GEOD"};
constexpr SV kAi[] = {"TAO",   "FET",  "RENDER", "RNDR", "VIRTUAL", "WLD",   "GRASS", "AIOZ", "AKT",
                      "AI16Z", "AGIX", "OCEAN",  "ARKM", "IO",      "KAITO", "VVV",   "NIGHT"};
constexpr SV kMemes[] = {"DOGE",     "SHIB",     "PEPE", "BONK",    "FLOKI", "WIF",    "TRUMP", "PENGU", "SPX",
                         "FARTCOIN", "PUMP",     "BOME", "MOG",     "NEIRO", "POPCAT", "TURBO", "MEW",   "BRETT",
                         "PNUT",     "1000SATS", "MEME", "USELESS", "M",     "DOGS",   "NOT"};
constexpr SV kGaming[] = {"AXS", "SAND", "MANA", "GALA",  "BEAM", "CHZ", "APE",
                          "ENJ", "ILV",  "YGG",  "PIXEL", "RON",  "FLOW"};

constexpr CryptoSector kSectors[] = {
    {"Bitcoin and payments", kPayments},
    {"Layer 1", kLayer1},
    {"Layer 2", kLayer2},
    {"Exchange tokens", kExchange},
    {"DeFi", kDefi},
    {"Infrastructure", kInfra},
    {"AI", kAi},
    {"Memes", kMemes},
    {"Gaming and metaverse", kGaming},
};

}  // namespace

std::span<const CryptoSector> crypto_sectors() { return kSectors; }

std::string_view crypto_sector_of(std::string_view base) {
    for (const CryptoSector& s : kSectors)
        for (std::string_view b : s.bases)
            if (b == base) return s.name;
    return "Other";
}

}  // namespace orv::data
