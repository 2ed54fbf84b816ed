/*
 * Scores one instrument against one query and sorts the scored results for display. match_score
 * upper-cases the ticker and description, then runs a ladder of tests from an exact ticker down to
 * near misses, and the first test that holds gives the score. The forms derived from the query are
 * kept per thread, so scanning a catalogue with one query derives them once. The two ranking
 * functions share display_order, which sorts small keys and leaves the symbols in place until the
 * shown ones are known.
 */
#include "data/search_match.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <unicode/uchar.h>

#include "base/text.hpp"
#include "core/markets.hpp"
#include "core/symbol_text.hpp"

namespace orv::data {

namespace {

struct CoinName {
    std::string_view ticker;
    std::string_view name;  // upper-cased
};

// A row is chosen when the base part of a description equals its ticker or its name. The array
// size has to follow the number of rows: too few rows would compile and leave empty ones at the
// end.
constexpr std::array<CoinName, 30> kCoinNames{{
    {"BTC", "BITCOIN"},    {"ETH", "ETHEREUM"}, {"SOL", "SOLANA"},
    {"XRP", "XRP"},        {"BNB", "BNB"},      {"DOGE", "DOGECOIN"},
    {"ADA", "CARDANO"},    {"TRX", "TRON"},     {"AVAX", "AVALANCHE"},
    {"LINK", "CHAINLINK"}, {"DOT", "POLKADOT"}, {"TON", "TONCOIN"},
    {"SHIB", "SHIBA INU"}, {"LTC", "LITECOIN"}, {"BCH", "BITCOIN CASH"},
    {"XLM", "STELLAR"},    {"SUI", "SUI"},      {"NEAR", "NEAR PROTOCOL"},
    {"APT", "APTOS"},      {"UNI", "UNISWAP"},  {"PEPE", "PEPE"},
    {"ATOM", "COSMOS"},    {"ARB", "ARBITRUM"}, {"OP", "OPTIMISM"},
    {"FIL", "FILECOIN"},   {"HBAR", "HEDERA"},  {"ICP", "INTERNET COMPUTER"},
    {"AAVE", "AAVE"},      {"ZEC", "ZCASH"},    {"HYPE", "HYPERLIQUID"},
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
    // `out` must not be the text behind `s`, as it is resized before `s` is read. On the first
    // non-ASCII byte the work so far is dropped and the whole text is converted again, since its
    // length may change.
    out.resize(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            out = base::to_upper(s);
            return;
        }
        out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
}

constexpr bool ascii_alnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Copies the letters and digits without changing their case. `out` is cleared first, so `s` must
// not view it.
void alnum_into(std::string& out, std::string_view s) {
    out.clear();
    std::size_t pos = 0;
    while (pos < s.size()) {
        const auto c = static_cast<unsigned char>(s[pos]);
        if (c < 0x80) {
            if (ascii_alnum(c)) out.push_back(static_cast<char>(c));
            ++pos;
            continue;
        }
        std::size_t start = pos;
        char32_t cp = base::next_code_point(s, pos);
        if (is_alnum_cp(cp)) out.append(s.substr(start, pos - start));
    }
}

// The upper-case form of a ticker: the text itself when it already is one.
std::string_view upper_view(std::string& buffer, std::string_view s) {
    // The result views either `s` or `buffer`, so both must stay unchanged while it is in use.
    bool plain = std::all_of(s.begin(), s.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x80 && !(u >= 'a' && u <= 'z');
    });
    if (plain) return s;
    upper_into(buffer, s);
    return buffer;
}

// The code point that ends just before byte `pos` of a well-formed text.
char32_t code_point_before(std::string_view s, std::size_t pos) {
    // `pos` must be above 0. Steps back over UTF-8 continuation bytes, four bytes at most, to the
    // lead byte.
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

// Scores a coin found by its name, which the ticker need not show. "Bitcoin / TetherUS PERPETUAL",
// upper-cased, splits into base BITCOIN and quote USDT; the query "BITCOIN" is the full name and
// scores 30 + 0, "BITC" scores 45 + 0. A ticker ending in ".P" adds 10, which puts it behind the
// same pair without that ending. A description without " / " or with an unlisted base gives
// nothing.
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
    // The second comparison lets punctuation and spaces differ: "SHIBAINU" meets "SHIBA INU".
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

// Edit distance in which inserting, deleting or replacing a character, or swapping two neighbours,
// costs 1, so "TELSA" is 1 from "TESLA". Only three rows of the table are kept, as a swap looks
// back two rows. A result of at most `limit` is exact; a larger one only says that the limit is
// passed.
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
        // No later row can come back under the limit. A swap skips this row, but this row is at
        // most 1 above the value the swap starts from, which is what the swap itself would cost.
        if (row_min > limit) return limit + 1;
        std::swap(prev2, prev);
        std::swap(prev, cur);
    }
    return prev[m];
}

// A longer word also passes when its first characters, as many as the query has, are near: with
// limit 2, "BITCOINCASH" is too long for "BITCION", but its head "BITCOIN" is one swap away.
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

enum class AlnumHit : std::uint8_t { None, Inside, AtStart };

// Whether the letters and digits of `hay` hold `needle` (letters and digits
// only, not empty), and whether at their start. ASCII texts are walked in
// place; others go through `buffer`.
AlnumHit alnum_find(std::string_view hay, std::string_view needle, std::string& buffer) {
    if (!is_ascii(hay)) {
        alnum_into(buffer, hay);
        auto at = buffer.find(needle);
        if (at == std::string::npos) return AlnumHit::None;
        return at == 0 ? AlnumHit::AtStart : AlnumHit::Inside;
    }
    std::size_t first = 0;
    while (first < hay.size() && !ascii_alnum(static_cast<unsigned char>(hay[first]))) ++first;
    // `needle[0]` is a letter or digit, so no start before `first` is possible. From each
    // candidate start, other characters of `hay` are skipped while matching, so "BTC-USDT" holds
    // "BTCUSDT" at its start.
    for (std::size_t i = hay.find(needle[0], first); i != std::string_view::npos; i = hay.find(needle[0], i + 1)) {
        std::size_t j = i, k = 0;
        while (k < needle.size() && j < hay.size()) {
            const auto c = static_cast<unsigned char>(hay[j]);
            if (!ascii_alnum(c)) {
                ++j;
                continue;
            }
            if (hay[j] != needle[k]) break;
            ++j;
            ++k;
        }
        // The leftmost occurrence decides: one at the start would be it.
        if (k == needle.size()) return i == first ? AlnumHit::AtStart : AlnumHit::Inside;
    }
    return AlnumHit::None;
}

// How many letters of the query (A to Z) do not occur in the word at all.
unsigned missing_letters(std::string_view word, std::string_view q) {
    // A repeated letter counts each time it is missing. One edit can supply at most one query
    // letter, so the count is a lower bound on the distance, to the whole word and to its head
    // alike.
    std::uint32_t present = 0;
    for (char c : word)
        if (c >= 'A' && c <= 'Z') present |= 1u << (c - 'A');
    unsigned missing = 0;
    for (char c : q)
        if (c >= 'A' && c <= 'Z' && !(present & (1u << (c - 'A')))) ++missing;
        else if (c >= 'a' && c <= 'z' && !(present & (1u << (c - 'a')))) ++missing;
    return missing;
}

// What match_score derives from the query alone, kept per thread for the
// query last seen: the search scores a whole catalogue against one query.
struct QueryForms {
    std::string q;
    std::string nq;               // alnum_only(q)
    bool alias_possible = false;  // some coin name could take the query
    bool spaced = false;          // may hold several words
    bool letters = false;         // only ASCII letters
};

// The reference is to per-thread storage that the next different query overwrites. `filled` is
// needed because an unused `f` holds an empty `q` and would pass for the forms of an empty query.
const QueryForms& forms_of(std::string_view q) {
    thread_local QueryForms f;
    thread_local bool filled = false;
    if (filled && f.q == q) return f;
    filled = true;
    f.q.assign(q);
    alnum_into(f.nq, q);
    f.alias_possible = false;
    for (const auto& c : kCoinNames) {
        std::string n = alnum_only(c.name);
        if (c.name.starts_with(q) || std::string_view(n).starts_with(f.nq)) f.alias_possible = true;
    }
    // Any non-ASCII query counts, since Unicode has white space outside ASCII; query_words does
    // the exact split.
    f.spaced =
        !is_ascii(q) || std::any_of(q.begin(), q.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
    f.letters = ascii_letters_only(q);
    return f;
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
    // Runs at each white space and once at the end. "A - B" gives "A" and "B", as the dash has no
    // letters or digits.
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

// The score is that of the first test that holds, not the lowest over all tests, so moving a test
// changes results. With the query "BTC", "BINANCE:BTCUSDT" scores 1, while "BINANCE:BTCUSDT.P" has
// the rest "USDT.P", which is no listed quote, and scores 20 + 9 - 3 = 26. An instrument that
// passes no test gives nothing.
std::optional<std::uint32_t> match_score(const core::Symbol& symbol, std::string_view q) {
    // Reused per thread: the search runs this for every catalogue entry.
    thread_local std::string t_buf, d, nt, nd, ex;
    const QueryForms& forms = forms_of(q);
    const std::string& nq = forms.nq;
    const std::string_view t = upper_view(t_buf, core::symbol_ticker(symbol.id));
    if (t == q) return 0;
    if (t.starts_with(q)) {
        if (symbol.id.starts_with("BINANCE:")) {
            std::string_view rest = t.substr(q.size());
            for (const auto& r : kBinanceQuotes)
                if (r.quote == rest) return r.score;
        }
        return static_cast<std::uint32_t>(20 + t.size() - q.size());
    }
    upper_into(d, symbol.description);
    // Comes before the description tests: "BITCOIN" would otherwise score 50 for each pair whose
    // description starts with it, and the quote currencies would tie.
    if (q.size() >= 3 && forms.alias_possible && symbol.kind == core::AssetClass::Crypto)
        if (auto s = alias_score(symbol, d, q)) return s;
    // The three tests of the description look for the same text: where it
    // is not there at all (most entries), none can hold.
    const std::size_t in_d = d.find(q);
    if (in_d != std::string::npos) {
        if (in_d == 0) return 50;
        if (starts_a_word(d, q)) return 55;
    }
    if (t.find(q) != std::string_view::npos) return 70;
    if (in_d != std::string::npos) return 90;

    // Empty when the query has no letter or digit, and alnum_find reads the first byte. Here
    // "BTC-USD" finds the ticker "BTCUSD" and scores 92. The inner `in_d` is a kind of hit and
    // hides the byte position of the same name.
    if (!nq.empty()) {
        const AlnumHit in_t = alnum_find(t, nq, nt);
        const AlnumHit in_d = alnum_find(d, nq, nd);
        if (in_t != AlnumHit::None || in_d != AlnumHit::None)
            return in_t == AlnumHit::AtStart || in_d == AlnumHit::AtStart ? 92 : 95;
    }

    // Several words are only possible with white space in the query.
    if (forms.spaced) {
        auto words = query_words(q);
        if (words.size() >= 2) {
            // Filled again because alnum_find leaves these buffers alone for ASCII texts.
            alnum_into(nt, t);
            alnum_into(nd, d);
            upper_into(ex, core::symbol_exchange(symbol.id));
            bool all = true, in_ticker = false;
            // Each word may be found in a different place: "BTC BYBIT" takes its first word from
            // the ticker of "BYBIT:BTCUSDT" and its second from the exchange, for a score of 96.
            // The start of an exchange name counts from three bytes on.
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

    if (q.size() >= 4 && forms.letters) {
        // One typing mistake is allowed for four to six letters, two from seven on.
        const unsigned limit = q.size() >= 7 ? 2 : 1;
        thread_local std::vector<char32_t> qc, wc;
        decode_into(qc, q);
        // `word` is measured in bytes, never fewer than its characters, so the length test drops
        // no word that could pass.
        auto near = [&](std::string_view word) {
            // Each letter of the query missing from the word costs an edit:
            // most words are ruled out without computing a distance.
            if (word.size() + limit < q.size() || missing_letters(word, q) > limit) return false;
            return near_word(decode_into(wc, word), qc, limit);
        };
        alnum_into(nt, t);
        if (near(nt)) return 97;
        // Each maximal run of letters and digits of the description.
        std::size_t pos = 0, run_start = 0;
        // `at` is where the character just read begins, and the end of the text acts as a
        // separator, so the last run is tested too. In "TESLA INC" the space at 5 closes the run
        // from 0; "TELSA" is near it and the result is 99. Runs under four bytes, such as "INC",
        // are passed over.
        while (true) {
            std::size_t at = pos;
            bool end = pos >= d.size();
            bool alnum = false;
            if (!end) {
                const auto c = static_cast<unsigned char>(d[pos]);
                if (c < 0x80) {
                    alnum = ascii_alnum(c);
                    ++pos;
                } else {
                    alnum = is_alnum_cp(base::next_code_point(d, pos));
                }
            }
            if (alnum) continue;
            if (at - run_start >= 4 && near(std::string_view(d).substr(run_start, at - run_start))) return 99;
            if (end) break;
            run_start = pos;
        }
    }
    return std::nullopt;
}

std::uint8_t exchange_rank(std::string_view exchange) {
    if (exchange == "BINANCE") return 0;
    if (core::is_us_stock_exchange(exchange) || exchange == "NSE") return 1;
    if (exchange == "COINBASE") return 2;
    if (exchange == "BYBIT") return 3;
    if (exchange == "OKX") return 4;
    if (exchange == "KRAKEN") return 5;
    return 9;
}

namespace {

struct RankKey {
    std::uint32_t score;
    std::uint32_t rank;
    std::size_t length;
    std::size_t pos;  // the list position keeps ties in their order
};

// The positions of the first entries in display order; `at(i)` gives entry
// i's score and symbol. Only the keys are sorted, and only the shown part.
template <class At>
std::vector<std::size_t> display_order(std::size_t n, At at) {
    std::vector<RankKey> keys;
    keys.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto [score, symbol] = at(i);
        keys.push_back({score, exchange_rank(core::symbol_exchange(symbol->id)), symbol->id.size(), i});
    }
    const std::size_t shown = std::min(n, kMaxSearchResults);
    // partial_sort is not stable, so the last comparison by position is what keeps equal entries
    // in input order.
    std::partial_sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(shown), keys.end(),
                      [](const RankKey& a, const RankKey& b) {
                          if (a.score != b.score) return a.score < b.score;
                          if (a.rank != b.rank) return a.rank < b.rank;
                          if (a.length != b.length) return a.length < b.length;
                          return a.pos < b.pos;
                      });
    std::vector<std::size_t> order(shown);
    for (std::size_t i = 0; i < shown; ++i) order[i] = keys[i].pos;
    return order;
}

}  // namespace

std::vector<core::Symbol> rank_matches(std::vector<ScoredMatch> matches) {
    auto order = display_order(matches.size(), [&](std::size_t i) {
        return std::pair{matches[i].score, &matches[i].symbol};
    });
    std::vector<core::Symbol> out;
    out.reserve(order.size());
    for (std::size_t i : order) out.push_back(std::move(matches[i].symbol));
    return out;
}

std::vector<core::Symbol> rank_catalogue_hits(std::span<const CatalogueHit> hits,
                                              std::span<const core::Symbol> catalogue) {
    auto order = display_order(hits.size(), [&](std::size_t i) {
        return std::pair{hits[i].score, &catalogue[hits[i].index]};
    });
    std::vector<core::Symbol> out;
    out.reserve(order.size());
    // The catalogue must be unchanged since the hits were made, as `index` is a position in it.
    for (std::size_t i : order) out.push_back(catalogue[hits[i].index]);
    return out;
}

}  // namespace orv::data
