/*
 * Holds the rules of the symbol search apart from any drawing: splitting a query into the term at
 * the cursor and the text around it, ranking and filtering the answers, and finding the parts to
 * highlight. query_term comes first, and its result decides what is searched, how the search is
 * keyed and whether a found symbol is opened or inserted. The recent-symbol functions at the end
 * keep a bounded list, newest first, and turn it to and from JSON. The functions work on their
 * arguments alone and change no shared state.
 */
#include "app/dialogs/symbol/symbol_rows.hpp"
#include "data/search_forms.hpp"

#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "base/text.hpp"
#include "core/symbol_doc.hpp"
#include "core/symbol_text.hpp"
#include "data/expr.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

// A hyphen is not in the list, so a name such as "BRK-B" stays one term. A minus counts as an
// operator only with spaces around it, which query_term tests separately.
bool is_term_delimiter(char32_t c) {
    return c == U' ' || c == U'(' || c == U')' || c == U'*' || c == U'+' || c == U'/';
}

// Decoding to code points lets the query be indexed by the cursor, which counts code points and
// not bytes.
std::u32string to_u32(std::string_view s) {
    std::u32string out;
    std::size_t pos = 0;
    while (pos < s.size()) out.push_back(base::next_code_point(s, pos));
    return out;
}

std::string to_u8(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) base::append_utf8(out, c);
    return out;
}

// "/ES" passes and is searched whole, while "/ES*2" fails at the "*" and is treated as a formula.
// A second slash fails too, and a lone "/" passes.
bool is_plain_slash_symbol(std::string_view text) {
    if (!text.starts_with('/')) return false;
    for (char c : text.substr(1)) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' ||
                        c == ':' || c == '=';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// Steps through the strip and wraps at both ends. In C++ the remainder of a negative number is
// negative, hence the added n: with n = 5, going back from 0 gives (-1 + 5) % 5 = 4. A filter
// value not in the table counts as position 0.
std::uint8_t cycle_asset_filter(std::uint8_t filter, int step) {
    constexpr int n = static_cast<int>(std::size(kAssetFilters));
    int pos = 0;
    for (int i = 0; i < n; ++i)
        if (kAssetFilters[i].value == filter) pos = i;
    return kAssetFilters[((pos + step) % n + n) % n].value;
}

bool filter_passes(std::uint8_t filter, const core::Symbol& s) {
    return filter == kFilterAll || filter == static_cast<std::uint8_t>(s.kind);
}

std::string effective_search_text(std::string_view query) {
    if (auto stripped = data::strip_tastytrade_prefix(query)) return *stripped;
    return std::string(base::trim(query));
}

// The cursor is in code points and is held to the length of the query. For "AAPL/MSFT" with the
// cursor at 6, the prefix is "AAPL/", the term "MSFT" and the suffix empty. Prefix, term and
// suffix joined give back the query, which is what lets the dialog replace the term alone.
QueryTerm query_term(std::string_view query, std::size_t cursor) {
    QueryTerm t;
    if (is_plain_slash_symbol(effective_search_text(query))) {
        t.plain_slash = true;
        return t;
    }
    const std::u32string q = to_u32(query);
    const std::size_t p = std::min(cursor, q.size());
    std::size_t start = p;
    while (start > 0 && !is_term_delimiter(q[start - 1])) --start;
    std::size_t end = p;
    while (end < q.size() && !is_term_delimiter(q[end])) ++end;
    const std::string prefix = to_u8(std::u32string_view(q).substr(0, start));
    const std::string suffix = to_u8(std::u32string_view(q).substr(end));
    // Operators are looked for outside the term only. In "A - B" with the cursor at the end, the
    // prefix "A - " holds the spaced minus and makes it a formula.
    const std::string joined = prefix + " " + suffix;
    const bool formula = joined.find_first_of("/()*+") != std::string::npos || joined.find(" - ") != std::string::npos;
    // Without an operator the term stays empty, and search_text then falls back to the whole
    // query.
    if (!formula) return t;
    t.formula = true;
    t.term = to_u8(std::u32string_view(q).substr(start, end - start));
    t.prefix = prefix;
    t.suffix = suffix;
    return t;
}

std::string search_key(std::string_view query, const QueryTerm& t) {
    std::string key(query);
    // The NUL keeps the two parts apart; without it, "AB" with "C" and "A" with "BC" would give
    // the same key.
    key.push_back('\0');
    key += t.term;
    return key;
}

std::string search_text(std::string_view query, const QueryTerm& t) { return t.formula ? t.term : std::string(query); }

// Lower comes first: 0 for an exact ticker, 1 for a known symbol whose ticker or description
// starts with the query, 2 for the rest. For "AA", the ticker AA gets 0, and AAPL gets 1 if it is
// known and 2 if not. The query must already be in upper case.
int result_rank(std::string_view upper_query, const std::unordered_set<std::string>& known_ids, const core::Symbol& s) {
    const std::string ticker = base::to_upper(core::symbol_ticker(s.id));
    if (ticker == upper_query) return 0;
    if (!known_ids.contains(s.id)) return 2;
    if (ticker.starts_with(upper_query) || base::to_upper(s.description).starts_with(upper_query)) return 1;
    return 2;
}

std::vector<ResultRow> build_result_rows(const SymbolDialog& d, const QueryTerm& t,
                                         const std::optional<core::Symbol>& formula_symbol,
                                         std::span<const core::Symbol> recent,
                                         const std::unordered_set<std::string>& known_ids) {
    std::vector<ResultRow> rows;
    // The formula goes in first and is not filtered by asset class; the dialog's selection rules
    // look for it at row 0.
    if (t.formula && formula_symbol) rows.push_back({ResultRow::Kind::Formula, *formula_symbol, false});
    auto add = [&](const core::Symbol& s) {
        if (!filter_passes(d.filter, s)) return;
        // While a formula is typed, found symbols are meant for insertion, so those that are
        // themselves expressions are left out.
        if (t.formula && data::is_symbol_expression(s.id)) return;
        rows.push_back({ResultRow::Kind::Found, s, t.formula});
    };
    if (base::trim(d.query).empty()) {
        // A blank query lists the recent symbols. If none passes the filter, the search results
        // are used instead, so the list is not left empty when there are answers to show.
        const bool any = std::any_of(recent.begin(), recent.end(),
                                     [&](const core::Symbol& s) { return filter_passes(d.filter, s); });
        if (any) {
            for (const core::Symbol& s : recent) add(s);
            return rows;
        }
    }
    std::vector<const core::Symbol*> source;
    source.reserve(d.results.size());
    for (const core::Symbol& s : d.results) source.push_back(&s);
    const std::string upper = base::to_upper(base::trim(search_text(d.query, t)));
    // The sort is stable, so symbols of equal rank keep the order in which the answer gave them.
    if (!upper.empty() && source.size() >= 2)
        std::stable_sort(source.begin(), source.end(), [&](const core::Symbol* a, const core::Symbol* b) {
            return result_rank(upper, known_ids, *a) < result_rank(upper, known_ids, *b);
        });
    for (const core::Symbol* s : source) add(*s);
    return rows;
}

// Gives byte ranges, at most one for each word of the search. In "CAPITAL APPLE" the word "ap"
// first occurs at 1, but the occurrence at 8 follows a space, so the range is 8 to 10. Only when
// no occurrence starts a word is the first one used.
std::vector<std::pair<std::size_t, std::size_t>> highlight_ranges(std::string_view text, std::string_view search) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    const std::string upper = base::to_upper(text);
    // Positions are found in the upper-case copy but used on the original text. If the change of
    // case altered the length they could point to the wrong bytes, so nothing is highlighted.
    if (upper.size() != text.size()) return ranges;
    std::size_t pos = 0;
    const std::string_view s = search;
    while (pos < s.size()) {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r')) ++pos;
        std::size_t end = pos;
        while (end < s.size() && !(s[end] == ' ' || s[end] == '\t' || s[end] == '\n' || s[end] == '\r')) ++end;
        if (end == pos) break;
        const std::string word = base::to_upper(s.substr(pos, end - pos));
        pos = end;
        std::optional<std::size_t> first, at_word;
        for (std::size_t at = upper.find(word); at != std::string::npos; at = upper.find(word, at + 1)) {
            if (!first) first = at;
            bool boundary = at == 0;
            if (!boundary) {
                // The character before the occurrence: walk back to its first byte.
                std::size_t b = at - 1;
                while (b > 0 && (static_cast<unsigned char>(upper[b]) & 0xC0) == 0x80) --b;
                std::size_t p = b;
                const char32_t c = base::next_code_point(upper, p);
                boundary = !u_isalnum(static_cast<UChar32>(c));
            }
            if (boundary) {
                at_word = at;
                break;
            }
        }
        const std::optional<std::size_t> start = at_word ? at_word : first;
        if (!start) continue;
        const std::pair<std::size_t, std::size_t> r{*start, *start + word.size()};
        // Earlier words win: searching "AAPL AA" in "AAPL" keeps 0 to 4 and drops 0 to 2.
        // Overlapping ranges would make the drawing repeat characters.
        const bool overlaps = std::any_of(ranges.begin(), ranges.end(),
                                          [&](const auto& o) { return r.first < o.second && o.first < r.second; });
        if (!overlaps) ranges.push_back(r);
    }
    // Ranges were added in the order of the search words, but the text is drawn from left to
    // right.
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}

std::string_view symbol_kind_label(const core::Symbol& s) {
    switch (s.kind) {
        case core::AssetClass::Crypto: return core::is_perpetual_ticker(s.id) ? "perpetual" : "crypto";
        case core::AssetClass::Stock: return "stock";
        case core::AssetClass::Fund: return "fund";
        case core::AssetClass::Index: return "index";
        case core::AssetClass::Forex: return "forex";
        case core::AssetClass::Futures: return "futures";
        case core::AssetClass::Commodity: return core::symbol_exchange(s.id) == "OANDA" ? "spot" : "futures";
    }
    // Reached only by a value that matches none of the cases above.
    return "stock";
}

// The old entry is removed before the new one goes in front, so an id appears once and the newest
// data for it is kept. Past the limit, the entries at the end, the oldest, are dropped.
std::vector<core::Symbol> push_recent_symbol(std::vector<core::Symbol> list, const core::Symbol& chosen) {
    std::erase_if(list, [&](const core::Symbol& s) { return s.id == chosen.id; });
    list.insert(list.begin(), chosen);
    if (list.size() > kRecentSymbolLimit) list.resize(kRecentSymbolLimit);
    return list;
}

// All or nothing: if parsing fails, or text is left over after the array, the result is an empty
// list and not the part read so far.
std::vector<core::Symbol> read_recent_symbols(std::string_view text) {
    std::vector<core::Symbol> out;
    base::json::Reader r(text);
    if (!base::json::read_json(r, out) || !r.finish()) return {};
    return out;
}

// Writes the array that read_recent_symbols reads back, in the same order, so the newest symbol
// stays first.
std::string recent_symbols_json(std::span<const core::Symbol> list) {
    std::string out;
    base::json::Writer w(out);
    w.begin_array();
    for (const core::Symbol& s : list) core::write_json(w, s);
    w.end_array();
    return out;
}

}  // namespace orv::app
