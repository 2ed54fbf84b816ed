#include "data/search_match.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <unicode/uchar.h>

#include "base/text.hpp"
#include "core/symbol_text.hpp"

namespace orv::data {

namespace {

struct CoinName {
    std::string_view ticker;
    std::string_view name;  // upper-cased
};

constexpr std::array<CoinName, 30> kCoinNames{{
    {"BTC", "BITCOIN"},   {"ETH", "ETHEREUM"},   {"SOL", "SOLANA"},        {"XRP", "XRP"},
    {"BNB", "BNB"},       {"DOGE", "DOGECOIN"},  {"ADA", "CARDANO"},       {"TRX", "TRON"},
    {"AVAX", "AVALANCHE"}, {"LINK", "CHAINLINK"}, {"DOT", "POLKADOT"},     {"TON", "TONCOIN"},
    {"SHIB", "SHIBA INU"}, {"LTC", "LITECOIN"},   {"BCH", "BITCOIN CASH"}, {"XLM", "STELLAR"},
    {"SUI", "SUI"},       {"NEAR", "NEAR PROTOCOL"}, {"APT", "APTOS"},     {"UNI", "UNISWAP"},
    {"PEPE", "PEPE"},     {"ATOM", "COSMOS"},    {"ARB", "ARBITRUM"},      {"OP", "OPTIMISM"},
    {"FIL", "FILECOIN"},  {"HBAR", "HEDERA"},    {"ICP", "INTERNET COMPUTER"}, {"AAVE", "AAVE"},
    {"ZEC", "ZCASH"},     {"HYPE", "HYPERLIQUID"},
}};

struct QuoteScore {
    std::string_view quote;
    std::uint32_t score;
};

// Step 2: a Binance pair whose ticker is the query and a quote currency.
constexpr QuoteScore kBinanceQuotes[] = {{"USDT", 1}, {"USDC", 2}, {"FDUSD", 3}, {"BTC", 4},
                                         {"ETH", 5},  {"EUR", 6},  {"TRY", 7}};
// The alias's rank of the pair's quote currency.
constexpr QuoteScore kAliasQuotes[] = {{"USDT", 0}, {"USDC", 1}, {"FDUSD", 2}, {"BTC", 3},
                                       {"ETH", 4},  {"EUR", 5},  {"TRY", 6}};

bool is_alnum_cp(char32_t cp) {
    if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
    auto c = static_cast<UChar32>(cp);
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Upper case into a reused buffer: ASCII texts (nearly all) skip the Unicode tables.
void upper_into(std::string& out, std::string_view s) {
    if (is_ascii(s)) {
        out.assign(s);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    } else {
        out = base::to_upper(s);
    }
}

void alnum_into(std::string& out, std::string_view s) {
    out.clear();
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t start = pos;
        char32_t cp = base::next_code_point(s, pos);
        if (is_alnum_cp(cp)) out.append(s.substr(start, pos - start));
    }
}

// The code point that ends just before byte `pos` of a well-formed text.
char32_t code_point_before(std::string_view s, std::size_t pos) {
    std::size_t start = pos - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && pos - start < 4) --start;
    std::size_t p = start;
    return base::next_code_point(s, p);
}

// Step 6: an occurrence of the query that begins a word of the description.
bool starts_a_word(std::string_view d, std::string_view q) {
    std::size_t at = 0;
    while ((at = d.find(q, at)) != std::string_view::npos) {
        if (at == 0 || !is_alnum_cp(code_point_before(d, at))) return true;
        at += q.size();
    }
    return false;
}

std::string_view trim_spaces(std::string_view s) { return base::trim(s); }

std::optional<std::uint32_t> alias_score(const core::Symbol& symbol, std::string_view d, std::string_view q) {
    auto slash = d.find(" / ");
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view base_part = trim_spaces(d.substr(0, slash));
    std::string_view quote = trim_spaces(d.substr(slash + 3));
    while (quote.ends_with(" PERPETUAL")) quote.remove_suffix(10);
    if (quote == "TETHERUS") quote = "USDT";
    const CoinName* row = nullptr;
    for (const auto& c : kCoinNames)
        if (c.ticker == base_part || c.name == base_part) {
            row = &c;
            break;
        }
    if (!row) return std::nullopt;
    std::string n_alnum = alnum_only(row->name);
    std::string q_alnum = alnum_only(q);
    if (!row->name.starts_with(q) && !std::string_view(n_alnum).starts_with(q_alnum)) return std::nullopt;
    std::uint32_t score = n_alnum == q_alnum ? 30 : 45;
    std::uint32_t quote_rank = 9;
    for (const auto& r : kAliasQuotes)
        if (r.quote == quote) quote_rank = r.score;
    score += quote_rank;
    if (core::symbol_ticker(symbol.id).ends_with(".P")) score += 10;
    return score;
}

bool ascii_letters_only(std::string_view q) {
    return std::all_of(q.begin(), q.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

std::vector<char32_t>& decode_into(std::vector<char32_t>& out, std::string_view s) {
    out.clear();
    std::size_t pos = 0;
    while (pos < s.size()) out.push_back(base::next_code_point(s, pos));
    return out;
}

unsigned osa_of(const std::vector<char32_t>& a, const std::vector<char32_t>& b, unsigned limit) {
    const std::size_t n = a.size(), m = b.size();
    if ((n > m ? n - m : m - n) > limit) return limit + 1;
    thread_local std::vector<unsigned> rows;
    rows.assign(3 * (m + 1), 0);
    unsigned* prev2 = rows.data();
    unsigned* prev = prev2 + (m + 1);
    unsigned* cur = prev + (m + 1);
    for (std::size_t j = 0; j <= m; ++j) prev[j] = static_cast<unsigned>(j);
    for (std::size_t i = 1; i <= n; ++i) {
        cur[0] = static_cast<unsigned>(i);
        unsigned row_min = cur[0];
        for (std::size_t j = 1; j <= m; ++j) {
            unsigned cost = a[i - 1] == b[j - 1] ? 0 : 1;
            unsigned v = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
            if (i >= 2 && j >= 2 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) v = std::min(v, prev2[j - 2] + 1);
            cur[j] = v;
            row_min = std::min(row_min, v);
        }
        if (row_min > limit) return limit + 1;
        std::swap(prev2, prev);
        std::swap(prev, cur);
    }
    return prev[m];
}

bool near_word(const std::vector<char32_t>& w, const std::vector<char32_t>& q, unsigned limit) {
    if (w.size() + limit < q.size()) return false;
    if (osa_of(w, q, limit) <= limit) return true;
    if (w.size() > q.size()) {
        thread_local std::vector<char32_t> head;
        head.assign(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(q.size()));
        return osa_of(head, q, limit) <= limit;
    }
    return false;
}

}  // namespace

std::string alnum_only(std::string_view text) {
    std::string out;
    alnum_into(out, text);
    return out;
}

std::vector<std::string> query_words(std::string_view query) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    std::string piece;
    auto flush = [&] {
        if (piece.empty()) return;
        std::string w = alnum_only(piece);
        if (!w.empty()) words.push_back(std::move(w));
        piece.clear();
    };
    while (pos < query.size()) {
        std::size_t start = pos;
        char32_t cp = base::next_code_point(query, pos);
        if (base::is_white_space(cp)) flush();
        else piece.append(query.substr(start, pos - start));
    }
    flush();
    return words;
}

unsigned osa_distance(std::string_view a, std::string_view b, unsigned limit) {
    std::vector<char32_t> ca, cb;
    return osa_of(decode_into(ca, a), decode_into(cb, b), limit);
}

bool is_near_word(std::string_view word, std::string_view query, unsigned limit) {
    std::vector<char32_t> w, q;
    return near_word(decode_into(w, word), decode_into(q, query), limit);
}

std::optional<std::uint32_t> match_score(const core::Symbol& symbol, std::string_view q) {
    // Reused per thread: the search runs this for every catalogue entry.
    thread_local std::string t, d, nt, nd, nq, ex;
    upper_into(t, core::symbol_ticker(symbol.id));
    if (t == q) return 0;
    if (std::string_view(t).starts_with(q)) {
        if (symbol.id.starts_with("BINANCE:")) {
            std::string_view rest = std::string_view(t).substr(q.size());
            for (const auto& r : kBinanceQuotes)
                if (r.quote == rest) return r.score;
        }
        return static_cast<std::uint32_t>(20 + t.size() - q.size());
    }
    upper_into(d, symbol.description);
    if (q.size() >= 3 && symbol.kind == core::AssetClass::Crypto)
        if (auto s = alias_score(symbol, d, q)) return s;
    if (std::string_view(d).starts_with(q)) return 50;
    if (starts_a_word(d, q)) return 55;
    if (t.find(q) != std::string::npos) return 70;
    if (d.find(q) != std::string::npos) return 90;

    alnum_into(nt, t);
    alnum_into(nd, d);
    alnum_into(nq, q);
    if (!nq.empty() && (nt.find(nq) != std::string::npos || nd.find(nq) != std::string::npos))
        return std::string_view(nt).starts_with(nq) || std::string_view(nd).starts_with(nq) ? 92 : 95;

    // Several words are only possible with white space in the query.
    bool spaced = !is_ascii(q) || std::any_of(q.begin(), q.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
    if (spaced) {
        auto words = query_words(q);
        if (words.size() >= 2) {
            upper_into(ex, core::symbol_exchange(symbol.id));
            bool all = true, in_ticker = false;
            for (const auto& w : words) {
                bool t_has = nt.find(w) != std::string::npos;
                in_ticker = in_ticker || t_has;
                bool ok = t_has || nd.find(w) != std::string::npos || w == ex ||
                          (w.size() >= 3 && std::string_view(ex).starts_with(w));
                if (!ok) {
                    all = false;
                    break;
                }
            }
            if (all) return in_ticker ? 96 : 98;
        }
    }

    if (q.size() >= 4 && ascii_letters_only(q)) {
        const unsigned limit = q.size() >= 7 ? 2 : 1;
        thread_local std::vector<char32_t> qc, wc;
        decode_into(qc, q);
        if (near_word(decode_into(wc, nt), qc, limit)) return 97;
        // Each maximal run of letters and digits of the description.
        std::size_t pos = 0, run_start = 0;
        while (true) {
            std::size_t at = pos;
            bool end = pos >= d.size();
            bool alnum = !end && is_alnum_cp(base::next_code_point(d, pos));
            if (alnum) continue;
            if (at - run_start >= 4 &&
                near_word(decode_into(wc, std::string_view(d).substr(run_start, at - run_start)), qc, limit))
                return 99;
            if (end) break;
            run_start = pos;
        }
    }
    return std::nullopt;
}

std::uint8_t exchange_rank(std::string_view exchange) {
    if (exchange == "BINANCE") return 0;
    if (exchange == "NASDAQ" || exchange == "NYSE" || exchange == "AMEX" || exchange == "NSE") return 1;
    if (exchange == "COINBASE") return 2;
    if (exchange == "BYBIT") return 3;
    if (exchange == "OKX") return 4;
    if (exchange == "KRAKEN") return 5;
    return 9;
}

std::vector<core::Symbol> rank_matches(std::vector<ScoredMatch> matches) {
    std::stable_sort(matches.begin(), matches.end(), [](const ScoredMatch& a, const ScoredMatch& b) {
        if (a.score != b.score) return a.score < b.score;
        auto ra = exchange_rank(core::symbol_exchange(a.symbol.id));
        auto rb = exchange_rank(core::symbol_exchange(b.symbol.id));
        if (ra != rb) return ra < rb;
        return a.symbol.id.size() < b.symbol.id.size();
    });
    std::vector<core::Symbol> out;
    const std::size_t n = std::min(matches.size(), kMaxSearchResults);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(std::move(matches[i].symbol));
    return out;
}

}  // namespace orv::data
