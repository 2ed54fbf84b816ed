/*
 * Turns a symbol into a logo document by trying sources in a fixed order and stopping at the first
 * hit. Crypto symbols try two icon packages first; what is still without a logo goes through
 * brand-mark slugs built from ticker and name, of which only those in the catalogue are fetched;
 * stocks and funds end at the ticker-logo service. A document is a few header lines followed by
 * the picture's text. The network threads share the per-base failure flags and the catalogue
 * through LogoNet.
 */
#include "data/logos/logo_resolve.hpp"

#include "base/text.hpp"
#include "core/markets.hpp"
#include "core/symbol_text.hpp"
#include "data/http.hpp"
#include "data/logos/crypto_asset.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace orv::data {
namespace {

constexpr std::size_t kMaxPackageBytes = 1u << 20;
constexpr std::string_view kTokenPackage = "@web3icons/core@4.0.58";
constexpr std::string_view kCoinPackage = "cryptocurrency-icons@0.18.1";

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool hex_digit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::string_view trim_space(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

struct SlugAlias {
    std::string_view ticker, slug;
};
// Compared with the ticker in upper case and stripped to letters and digits, so BRK.B finds BRKB.
// An entry with a dot or a lower-case letter would never match.
constexpr SlugAlias kSlugAliases[] = {
    {"TCS", "tata-consultancy-services"},
    {"GOOG", "google"},
    {"GOOGL", "google"},
    {"META", "meta"},
    {"BRKB", "berkshire-hathaway"},
    {"BRKA", "berkshire-hathaway"},
    {"SBIN", "state-bank-of-india"},
    {"INFY", "infosys"},
    {"HDFCBANK", "hdfc-bank"},
    {"ICICIBANK", "icici-bank"},
};

constexpr std::string_view kNoiseWords[] = {
    "co",      "sa",      "ag",      "nv",       "se",          "inc",          "ltd",   "plc",
    "the",     "etf",     "corp",    "fund",     "group",       "class",        "trust", "shares",
    "company", "limited", "holding", "holdings", "corporation", "incorporated",
};
// Words too common to stand alone as a slug: "Bank of America" offers bank-of-america and bank-of,
// but not bank.
constexpr std::string_view kWeakStems[] = {
    "new",   "the",    "bank",   "first",   "royal",    "state",    "great",
    "china", "united", "global", "general", "american", "national", "international",
};
constexpr std::string_view kStemSuffixes[] = {"", "-limited", "-inc", "-corporation", "-group"};

// A body we can use: within 1 MiB and valid UTF-8.
std::optional<std::string> readable_body(std::string body) {
    if (body.size() > kMaxPackageBytes || !base::is_valid_utf8(body)) return std::nullopt;
    return body;
}

// The stock ticker-logo service: outcome as the caller reads it.
LogoOutcome ask_logo_service(const core::Symbol& symbol, LogoNet& net) {
    const std::string ticker = base::ascii_upper(core::symbol_ticker(symbol.id));
    if (ticker.empty()) return std::nullopt;
    // The ticker goes into the URL unescaped, so any other character, as in M&M, makes this source
    // answer "no logo".
    for (char c : ticker)
        if (!ascii_alnum(c) && c != '-' && c != '.') return std::nullopt;
    const std::string_view exchange = core::symbol_exchange(symbol.id);
    std::string key;
    // TCS on NSE asks for "NSE:TCS", on BSE for "TCS.BO".
    if (exchange == "NSE" || core::is_us_stock_exchange(exchange)) key = std::string(exchange) + ":" + ticker;
    else if (exchange == "BSE") key = ticker + ".BO";
    else return std::nullopt;
    HttpRequest request;
    request.url = net.hosts.service_base + "/ticker/" + key + ".svg?fallback=none";
    auto reply = http_perform(net.agent, request);
    // From here on, only a 404 or a readable body without an SVG means "no logo". Transport
    // failures, other statuses and unusable bodies give the empty string, so that nothing is
    // cached for them.
    if (!reply) return std::string();
    if (reply->status == 404) return std::nullopt;
    if (reply->status != 200) return std::string();
    const auto text = readable_body(std::move(reply->body));
    if (!text) return std::string();
    return logo_document_from_svg(*text);
}

}  // namespace

std::optional<std::string> text_after_marker(std::string_view text, std::string_view marker) {
    const std::size_t at = text.find(marker);
    if (at == std::string_view::npos || marker.empty()) return std::nullopt;
    std::string_view piece = text.substr(at + marker.size());
    // Without a second marker, find gives npos and substr keeps the whole rest. The cut at the
    // backtick then ends the text where the script's template literal ends.
    piece = piece.substr(0, piece.find(marker));
    return std::string(piece.substr(0, piece.find('`')));
}

std::vector<std::string> logo_name_words(std::string_view lower_name) {
    std::vector<std::string> words;
    std::string word;
    // Ends the current word. Noise words are dropped before they take one of the four places: "the
    // walt disney company" gives walt and disney.
    auto flush = [&] {
        if (!word.empty() && words.size() < 4 &&
            std::find(std::begin(kNoiseWords), std::end(kNoiseWords), word) == std::end(kNoiseWords))
            words.push_back(word);
        word.clear();
    };
    for (char c : lower_name) {
        if (ascii_alnum(c)) word.push_back(c);
        else flush();
    }
    flush();
    return words;
}

// The alias comes first, then the stems of the name from longest to shortest, so the more specific
// slug is tried earlier. "AT&T" is read as "at and t": at-and-t and at-and are offered, each with
// every suffix, while at alone is dropped for having fewer than three characters. A name without
// usable words leaves just the alias, if there is one.
std::vector<std::string> brand_mark_candidates(std::string_view ticker, std::string_view name) {
    std::vector<std::string> out;
    std::string squeezed;
    for (char c : ticker)
        if (ascii_alnum(c)) squeezed.push_back(c);
    squeezed = base::ascii_upper(squeezed);
    for (const SlugAlias& a : kSlugAliases)
        if (a.ticker == squeezed) {
            out.emplace_back(a.slug);
            break;
        }
    std::string lower;
    for (char c : base::to_lower(name)) {
        if (c == '&') lower += " and ";
        else lower.push_back(c);
    }
    const std::vector<std::string> words = logo_name_words(lower);
    for (std::size_t k = words.size(); k >= 1; --k) {
        std::string stem = words[0];
        for (std::size_t i = 1; i < k; ++i) stem += "-" + words[i];
        if (k == 1 &&
            (stem.size() < 3 || std::find(std::begin(kWeakStems), std::end(kWeakStems), stem) != std::end(kWeakStems)))
            continue;
        for (std::string_view suffix : kStemSuffixes) out.push_back(stem + std::string(suffix));
    }
    return out;
}

// Three forms come out, tested in this order: an embedded PNG as its base64 text, a one-colour 24
// by 24 icon with the colour moved into the header, and any other SVG as it is from its opening
// tag on.
std::optional<std::string> logo_document_from_svg(std::string_view text) {
    const std::size_t start = text.find("<svg");
    if (start == std::string_view::npos) return std::nullopt;
    std::string svg(text.substr(start));
    const std::size_t tag_end = svg.find('>');
    if (tag_end == std::string::npos) return std::nullopt;
    const std::string_view tag = std::string_view(svg).substr(0, tag_end);
    constexpr std::string_view kPng = "data:image/png;base64,";
    if (const std::size_t at = svg.find(kPng); at != std::string::npos) {
        const std::size_t from = at + kPng.size();
        const std::size_t to = svg.find_first_of("'\"", from);
        return "image\nmark\n" + svg.substr(from, to == std::string::npos ? std::string::npos : to - from);
    }
    constexpr std::string_view kFill = "fill=\"#";
    const std::size_t fill = tag.find(kFill);
    if (fill != std::string_view::npos && tag.find("viewBox=\"0 0 24 24\"") != std::string_view::npos) {
        const std::size_t from = fill + kFill.size();
        const std::size_t to = svg.find('"', from);
        const std::string colour = svg.substr(from, to == std::string::npos ? std::string::npos : to - from);
        // A short colour such as #FFF fails this test, and the SVG then takes the default form
        // with its fills kept.
        if (colour.size() == 6 && std::all_of(colour.begin(), colour.end(), hex_digit)) {
            const std::string attr = " fill=\"#" + colour + "\"";
            std::string cleaned;
            std::size_t pos = 0;
            // The fill is removed wherever it recurs, not just in the opening tag; shapes filled
            // with another colour keep theirs.
            for (std::size_t hit; (hit = svg.find(attr, pos)) != std::string::npos; pos = hit + attr.size())
                cleaned.append(svg, pos, hit - pos);
            cleaned.append(svg, pos);
            return "mark\n" + colour + "\nmono\n" + std::string(trim_space(cleaned));
        }
    }
    return "mark\n\ndefault\n" + svg;
}

std::optional<std::string> token_module_svg(std::string_view module) {
    const std::size_t eq = module.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::size_t i = eq + 1;
    while (i < module.size() && std::isspace(static_cast<unsigned char>(module[i]))) ++i;
    if (i >= module.size()) return std::nullopt;
    const char quote = module[i];
    // Only a string literal right after the first '=' is read; anything else there gives none.
    if (quote != '"' && quote != '\'' && quote != '`') return std::nullopt;
    std::string out;
    for (++i; i < module.size(); ++i) {
        const char c = module[i];
        if (c == quote) return out.find("<svg") == std::string::npos ? std::nullopt : std::optional(out);
        // An escaped quote is consumed here, so it cannot end the literal. \n and \t become the
        // real characters; other escapes just lose their backslash.
        if (c == '\\' && i + 1 < module.size()) {
            const char next = module[++i];
            out.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : next);
        } else {
            out.push_back(c);
        }
    }
    return std::nullopt;  // the literal was never closed
}

std::optional<std::string> brand_mark_document(std::string_view module) {
    std::string colour;
    constexpr std::string_view kHex = "export const hex = \"";
    if (const std::size_t at = module.find(kHex); at != std::string_view::npos) {
        const std::size_t from = at + kHex.size();
        const std::size_t to = module.find('"', from);
        colour = std::string(module.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
    }
    // The mono variant wins when both are present. A module without a colour still gets an empty
    // colour line, so the SVG starts on the fourth line either way.
    if (auto svg = text_after_marker(module, "\"mono\": `")) return "mark\n" + colour + "\nmono\n" + *svg;
    if (auto svg = text_after_marker(module, "export const svg = `")) return "mark\n" + colour + "\ndefault\n" + *svg;
    return std::nullopt;
}

PackageFile fetch_package_file(LogoNet& net, std::string_view path) {
    PackageFile file;
    for (std::size_t b = 0; b < net.hosts.cdn_bases.size(); ++b) {
        if (net.cdn_unavailable[b].load()) continue;
        HttpRequest request;
        request.url = net.hosts.cdn_bases[b] + std::string(path);
        auto reply = http_perform(net.agent, request);
        // A 404 is a definite answer: the other base is not asked, and this one stays in use.
        if (reply && reply->status == 404) return file;
        if (reply && reply->status == 200) {
            // A body that is too large or not UTF-8 leaves text absent without setting
            // unreachable, so callers treat it as a missing file.
            file.text = readable_body(std::move(reply->body));
            return file;
        }
        // One transport failure or unexpected status, such as a 503, drops the base for all
        // network threads; later fetches go straight to the next one.
        net.cdn_unavailable[b].store(true);
    }
    // Every base failed now or before: whether the file exists is not known.
    file.unreachable = true;
    return file;
}

LogoOutcome resolve_logo_document(const core::Symbol& symbol, LogoNet& net) {
    // A look-up that met a network failure on its way to "no logo" is undecided
    // instead, so an outage never records a symbol as having no logo.
    bool unreachable = false;
    // Each fetched file has to pass through here, because this is also where an outage is
    // remembered.
    auto missing = [&](const PackageFile& f) {
        unreachable = unreachable || f.unreachable;
        return !f.text;
    };
    std::string name = symbol.description;
    const std::string ticker = base::ascii_upper(core::symbol_ticker(symbol.id));
    if (symbol.kind == core::AssetClass::Crypto) {
        const auto asset = crypto_base_asset(ticker);
        if (!asset) return std::nullopt;
        const PackageFile token = fetch_package_file(
            net, fmt::format("{}/dist/svgs/tokens/background/{}.svg.js", kTokenPackage, base::ascii_upper(*asset)));
        if (!missing(token))
            if (auto svg = token_module_svg(*token.text)) return "square\n" + *svg;
        const PackageFile coin = fetch_package_file(net, fmt::format("{}/svg/color/{}.svg", kCoinPackage, *asset));
        if (!missing(coin)) return "coin\n" + *coin.text;
        // "Bitcoin / US Dollar" becomes "Bitcoin"; a name without a slash is kept whole.
        name = std::string(trim_space(std::string_view(name).substr(0, name.find('/'))));
    }
    const SlugSet& slugs =
        net.catalogue.get([&] { return fetch_logo_catalogue(net.folder, net.agent, net.hosts.listing_base); });
    // With no catalogue no slug can be ruled out, so the answer is undecided, and the ticker-logo
    // service is not asked either.
    if (slugs.empty()) return std::string();
    std::vector<std::string> tried;
    for (std::string& slug : brand_mark_candidates(core::symbol_ticker(symbol.id), name)) {
        // Candidates can repeat, as when alias and name both give meta; tried prevents a second
        // fetch.
        if (!slugs.contains(slug) || std::find(tried.begin(), tried.end(), slug) != tried.end()) continue;
        tried.push_back(slug);
        const PackageFile mark = fetch_package_file(net, fmt::format("{}/dist/{}.js", kBrandPackage, slug));
        if (missing(mark)) continue;
        if (auto doc = brand_mark_document(*mark.text)) return doc;
    }
    if (symbol.kind == core::AssetClass::Stock || symbol.kind == core::AssetClass::Fund) {
        // A document from the service counts even after an earlier outage; only its "no logo" is
        // turned into undecided.
        LogoOutcome service = ask_logo_service(symbol, net);
        if (!service && unreachable) return std::string();
        return service;
    }
    if (unreachable) return std::string();
    return std::nullopt;
}

}  // namespace orv::data
