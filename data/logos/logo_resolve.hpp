// Looking a symbol's logo up online: crypto icon packages, the brand-mark
// package (matched by name slugs against the catalogue) and, for stocks and
// funds, a ticker-logo service. The answer is a logo document, "no logo", or
// "undecided" when the network kept us from knowing.
#pragma once

#include "core/symbol.hpp"
#include "data/logos/logo_catalogue.hpp"

#include <array>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::data {

class HttpAgent;

// Where logos come from: the two package CDN bases (each ending in '/'),
// the package-listing service and the ticker-logo service (no trailing '/').
struct LogoHosts {
    std::array<std::string, 2> cdn_bases{"https://cdn.jsdelivr.net/npm/", "https://unpkg.com/"};
    std::string listing_base = "https://data.jsdelivr.com";
    std::string service_base = "https://img.logo.dev";
};

// Per CDN base: set once it failed, never cleared in this run.
using CdnUnavailable = std::array<std::atomic<bool>, 2>;

// What the network threads share.
struct LogoNet {
    const HttpAgent& agent;
    const LogoHosts& hosts;
    CdnUnavailable& cdn_unavailable;
    LogoCatalogue& catalogue;
    std::filesystem::path folder;
};

// Absent: no logo. Empty: undecided (cache nothing). Otherwise the document.
using LogoOutcome = std::optional<std::string>;

LogoOutcome resolve_logo_document(const core::Symbol& symbol, LogoNet& net);

// A package file's text. `unreachable` is set when no base could be asked
// (a transport failure or an unexpected status), as opposed to a missing file.
struct PackageFile {
    std::optional<std::string> text;
    bool unreachable = false;
};
PackageFile fetch_package_file(LogoNet& net, std::string_view path);

// The text between the marker's first occurrence and its next one (or the
// end), cut before its first backtick; none without the marker.
std::optional<std::string> text_after_marker(std::string_view text, std::string_view marker);
// A lower-cased name's words for slugs, noise words left out, at most four.
std::vector<std::string> logo_name_words(std::string_view lower_name);
// The brand-mark slugs to try for a ticker and a name, in order, repeats kept.
std::vector<std::string> brand_mark_candidates(std::string_view ticker, std::string_view name);
// A ticker-logo service SVG as a logo document; none when it holds no SVG.
std::optional<std::string> logo_document_from_svg(std::string_view text);
// The SVG of a token icon script module: its first string literal after '='.
std::optional<std::string> token_module_svg(std::string_view module);
// A brand-mark script module as a mark document; none without an SVG.
std::optional<std::string> brand_mark_document(std::string_view module);

}  // namespace orv::data
