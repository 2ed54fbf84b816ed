/*
 * Turns the text of a constituent list into Constituent rows, and a row into a core::Symbol.
 * csv_rows splits the text, parse_constituents_csv picks columns by header name, and the two list
 * functions then read the cells by position, so the column names they ask for and their row
 * indexes must stay in step. Sector names pass through one table per list; both tables lead to the
 * same "Finance" and "Technology". No state is kept between calls.
 */
#include "data/constituents.hpp"
#include "core/catalogues.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

#include "base/text.hpp"

namespace orv::data {

namespace {

// The included file supplies the initializer. The view refers to static storage, so
// builtin_sp500_csv can hand it out without a copy.
constexpr std::string_view kSp500Csv =
#include "assets/constituents/sp500.inc"
    ;

constexpr std::string_view kNifty500Csv =
#include "assets/constituents/nifty500.inc"
    ;

struct SectorName {
    std::string_view from;
    std::string_view to;
};

// A sector without a row here keeps its listed name, so the table holds just the names that
// change.
constexpr SectorName kGicsSectors[] = {
    {"Financials", "Finance"},
    {"Health Care", "Health care"},
    {"Real Estate", "Real estate"},
    {"Consumer Staples", "Consumer staples"},
    {"Information Technology", "Technology"},
    {"Communication Services", "Communication"},
    {"Consumer Discretionary", "Consumer cyclical"},
};

constexpr SectorName kNseIndustries[] = {
    {"Capital Goods", "Capital goods"},
    {"Metals & Mining", "Metals and mining"},
    {"Consumer Services", "Consumer services"},
    {"Consumer Durables", "Consumer durables"},
    {"Financial Services", "Finance"},
    {"Information Technology", "Technology"},
    {"Construction Materials", "Construction materials"},
    {"Fast Moving Consumer Goods", "FMCG"},
    {"Oil Gas & Consumable Fuels", "Oil and gas"},
    {"Automobile and Auto Components", "Automobiles"},
    {"Media Entertainment & Publication", "Media"},
};

// The match is exact and case-sensitive. On a miss the result is a view of `name` itself, so it
// must not outlive the caller's string; the list functions copy it at once.
std::string_view mapped_sector(std::span<const SectorName> table, std::string_view name) {
    for (const auto& row : table)
        if (row.from == name) return row.to;
    return name;
}

core::Symbol listed_stock(std::string id, const std::string& name, std::string_view currency, double tick) {
    core::Symbol s;
    s.id = std::move(id);
    s.description = name;
    s.kind = core::AssetClass::Stock;
    s.currency = std::string(currency);
    s.tick_size = tick;
    s.min_qty = 0;
    // Reads s.id because `id` was moved from above; the id must be set before this line.
    s.timezone = std::string(core::exchange_time_zone(s.id));
    return s;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return base::ascii_upper(a) == base::ascii_upper(b);
}

// Splits the text into rows of fields: quotes may hold commas and line feeds,
// a doubled quote inside quotes is one quote, blank lines vanish.
std::vector<std::vector<std::string>> csv_rows(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    auto end_row = [&] {
        row.push_back(std::move(field));
        field.clear();
        // Fields are tested after the last one is pushed, so a line such as ",," is dropped just
        // like a blank one.
        bool any = std::any_of(row.begin(), row.end(), [](const std::string& f) { return !f.empty(); });
        if (any) rows.push_back(std::move(row));
        row.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c != '"') {
                field.push_back(c);
                continue;
            }
            // Looks one character ahead: "a ""b""" in the text gives a "b", and the extra step of
            // i keeps the second quote from closing the field.
            if (i + 1 < text.size() && text[i + 1] == '"') {
                field.push_back('"');
                ++i;
                continue;
            }
            quoted = false;
            continue;
        }
        // Outside quotes a carriage return is dropped, so CRLF and LF files give the same rows;
        // inside quotes it is kept.
        if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\n') {
            end_row();
        } else if (c == '\r') {
        } else if (c == '"') {
            quoted = true;
        } else {
            field.push_back(c);
        }
    }
    // Picks up a last line that has no line feed. After a final line feed both are empty and no
    // extra row appears.
    if (!field.empty() || !row.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

std::vector<std::vector<std::string>> parse_constituents_csv(std::string_view text,
                                                             const std::vector<std::string_view>& wanted) {
    auto rows = csv_rows(text);
    std::vector<std::vector<std::string>> out;
    if (rows.empty()) return out;
    // Holds one entry per wanted column, in the caller's order; an absent column stays empty and
    // yields empty cells instead of shifting the others.
    std::vector<std::optional<std::size_t>> index;
    for (auto name : wanted) {
        std::optional<std::size_t> at;
        for (std::size_t i = 0; i < rows[0].size(); ++i)
            if (equals_ignoring_ascii_case(base::trim(rows[0][i]), name)) {
                // With a repeated header name, the first column wins.
                at = i;
                break;
            }
        index.push_back(at);
    }
    // The subtraction can't wrap, since empty input has already returned.
    out.reserve(rows.size() - 1);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        std::vector<std::string> cells;
        cells.reserve(wanted.size());
        for (auto at : index)
            cells.emplace_back(at && *at < rows[r].size() ? base::trim(rows[r][*at]) : std::string_view{});
        out.push_back(std::move(cells));
    }
    return out;
}

std::vector<Constituent> sp500_constituents(std::string_view text) {
    std::vector<Constituent> out;
    for (auto& row :
         parse_constituents_csv(text, {"Symbol", "Security", "GICS Sector", "GICS Sub-Industry", "Exchange"})) {
        // A row without a symbol or a sector is skipped; a missing name, industry or exchange is
        // let through.
        if (row[0].empty() || row[2].empty()) continue;
        std::replace(row[0].begin(), row[0].end(), '.', '-');
        out.push_back({std::move(row[0]), std::move(row[1]), std::string(gics_sector_name(row[2])), std::move(row[3]),
                       std::move(row[4])});
    }
    return out;
}

std::vector<Constituent> nifty500_constituents(std::string_view text) {
    std::vector<Constituent> out;
    for (auto& row : parse_constituents_csv(text, {"Symbol", "Company Name", "Industry", "Series"})) {
        if (row[0].empty() || row[2].empty()) continue;
        // An empty series passes, so a list without that column still yields its rows.
        if (!row[3].empty() && row[3] != "EQ") continue;
        std::string_view name = row[1];
        // At most one suffix is removed: "Example Ltd." becomes "Example". `name` remains a view
        // into row[1], which is why that cell is copied below and not moved.
        for (std::string_view suffix : {" Ltd.", " Ltd", " Limited"}) {
            if (name.ends_with(suffix)) {
                name = base::trim(name.substr(0, name.size() - suffix.size()));
                break;
            }
        }
        // The industry cell is used twice, mapped as the sector and unchanged as the industry.
        out.push_back({std::move(row[0]), std::string(name), std::string(nse_industry_sector(row[2])), row[2], "NSE"});
    }
    return out;
}

std::string_view builtin_sp500_csv() { return kSp500Csv; }
std::string_view builtin_nifty500_csv() { return kNifty500Csv; }

std::string_view gics_sector_name(std::string_view gics_sector) { return mapped_sector(kGicsSectors, gics_sector); }
std::string_view nse_industry_sector(std::string_view industry) { return mapped_sector(kNseIndustries, industry); }

core::Symbol constituent_symbol(const Constituent& c, std::string_view exchange) {
    // The exchange comes from the argument, not from c.exchange: an empty one with symbol BRK-B
    // gives "NYSE:BRK-B".
    std::string id = std::string(exchange.empty() ? std::string_view("NYSE") : exchange) + ":" + c.symbol;
    return listed_stock(std::move(id), c.name, "USD", 0.01);
}

core::Symbol nse_constituent_symbol(const Constituent& c) {
    return listed_stock("NSE:" + c.symbol, c.name, "INR", 0.05);
}

}  // namespace orv::data
