/*
 * Turns text into a ReferenceLink when it is an https address of a post or a chart idea on a known
 * host, and into nullopt otherwise. parse_social_post_url trims and screens the text, cuts it into
 * host and path, then matches the path segments against the few shapes accepted for that host. The
 * address it returns is rebuilt from the checked parts, while the caption comes from the post's
 * user or id, or from the idea's slug.
 */
#include "app/chart/drawing_ui/post_link.hpp"

#include "app/chart/mod/chart_lookups.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace orv::app {

namespace {

constexpr std::size_t kPostLinkMaxBytes = 2048;
constexpr std::size_t kIdeaTitleMaxChars = 120;
constexpr std::array<std::string_view, 5> kPostLinkHosts{"x.com", "www.x.com", "twitter.com", "www.twitter.com",
                                                         "mobile.twitter.com"};
constexpr std::string_view kIdeaDomain = "tradingview.com";

bool link_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
char link_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool link_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool link_has_forbidden_character(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        const char32_t c = base::next_code_point(s, pos);
        // Below 0x21 includes the space, so a blank inside the address rejects it; the caller has
        // trimmed only the ends.
        if (c < 0x21 || (c >= 0x7F && c <= 0x9F) || base::is_white_space(c)) return true;
    }
    return false;
}

// The path must not be empty, and its first byte is dropped without a look, so the caller checks
// for the leading slash. One trailing slash is forgiven: "/a/b/" gives a and b, while "/a//b"
// keeps an empty middle segment. The views point into the caller's text.
std::vector<std::string_view> link_path_segments(std::string_view path) {
    std::vector<std::string_view> out;
    path.remove_prefix(1);
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        out.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// Twenty digits is the longest a 64-bit value can be, but 99999999999999999999 still overflows;
// from_chars reports that and the id is refused, as is zero.
bool link_post_id(std::string_view id) {
    if (id.empty() || id.size() > 20 || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    return ec == std::errc{} && end == id.data() + id.size() && value != 0;
}

bool link_post_user(std::string_view user) {
    return !user.empty() && user.size() <= 15 &&
           std::all_of(user.begin(), user.end(), [](char c) { return link_alnum(c) || c == '_'; });
}

int link_hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = link_lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string link_percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // An escape is decoded only when two hex digits follow, so "%41" becomes "A" and a stray
        // '%' is copied unchanged.
        if (s[i] == '%' && i + 2 < s.size() && link_hex_value(s[i + 1]) >= 0 && link_hex_value(s[i + 2]) >= 0) {
            out.push_back(char(link_hex_value(s[i + 1]) * 16 + link_hex_value(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::string link_idea_title(std::string_view slug, std::string_view symbol) {
    const std::string decoded = link_percent_decode(slug);
    std::string kept;
    std::size_t count = 0, pos = 0;
    while (pos < decoded.size() && count < kIdeaTitleMaxChars) {
        char32_t c = base::next_code_point(decoded, pos);  // malformed bytes come back as U+FFFD
        // An escape such as "%0A" passes the screening of the raw text and becomes a control
        // character only once decoded, so it is dropped here, without counting towards the limit.
        if (link_control(c)) continue;
        if (c == '-' || c == '_') c = ' ';
        base::append_utf8(kept, c);
        ++count;
    }
    const std::string_view trimmed = base::trim(kept);
    // A missing slug, or one of dashes alone, leaves nothing after trimming; the symbol ABC then
    // gives "ABC idea".
    if (trimmed.empty()) return std::string(symbol) + " idea";
    return std::string(trimmed);
}

bool link_idea_host(std::string_view host) {
    if (host == kIdeaDomain) return true;
    // The dot before the domain must be there with something ahead of it: "de.tradingview.com"
    // passes, "nottradingview.com" and ".tradingview.com" do not. The size test also keeps the
    // index below from wrapping.
    return host.size() > kIdeaDomain.size() + 1 && host.ends_with(kIdeaDomain) &&
           host[host.size() - kIdeaDomain.size() - 1] == '.';
}

}  // namespace

std::optional<ReferenceLink> parse_social_post_url(std::string_view text) {
    const std::string_view t = base::trim(text);
    if (t.size() > kPostLinkMaxBytes || link_has_forbidden_character(t)) return std::nullopt;
    constexpr std::string_view scheme = "https://";
    if (t.size() < scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (link_lower(t[i]) != scheme[i]) return std::nullopt;
    std::string_view rest = t.substr(scheme.size());
    const std::size_t authority_end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authority_end);
    // No user name, password or port; a plain host only.
    if (authority.empty() || authority.find_first_of("@:%\\[]") != std::string_view::npos) return std::nullopt;
    std::string host;
    for (char c : authority) host.push_back(link_lower(c));
    // A fully qualified "x.com." has to compare equal to the listed "x.com"; a host of a single
    // dot ends up empty and is refused.
    if (host.back() == '.') host.pop_back();
    if (host.empty()) return std::nullopt;
    rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
    const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
    if (path.empty() || path.front() != '/') return std::nullopt;
    const std::vector<std::string_view> seg = link_path_segments(path);
    const std::string url = "https://" + host + std::string(path);

    if (std::find(kPostLinkHosts.begin(), kPostLinkHosts.end(), host) != kPostLinkHosts.end()) {
        // Tested before the user form, because "i" would also pass as a user name and end up in
        // the caption in place of the post id.
        if (seg.size() == 3 && seg[0] == "i" && seg[1] == "status" && link_post_id(seg[2]))
            return ReferenceLink{url, format_link_caption(std::nullopt, seg[2]), PostKind::Post};
        if (seg.size() == 4 && seg[0] == "i" && seg[1] == "web" && seg[2] == "status" && link_post_id(seg[3]))
            return ReferenceLink{url, format_link_caption(std::nullopt, seg[3]), PostKind::Post};
        if (seg.size() == 3 && link_post_user(seg[0]) && seg[1] == "status" && link_post_id(seg[2]))
            return ReferenceLink{url, format_link_caption(std::string(seg[0]), {}), PostKind::Post};
        return std::nullopt;
    }
    if (link_idea_host(host)) {
        if (seg.size() != 3 || seg[0] != "chart" || seg[1].empty()) return std::nullopt;
        // "abcd1234-My-idea" splits at the first dash into the id "abcd1234" and the slug
        // "My-idea"; without a dash the whole segment must be the id.
        const std::size_t dash = seg[2].find('-');
        const std::string_view id = seg[2].substr(0, dash);
        if (id.size() != 8 || !std::all_of(id.begin(), id.end(), link_alnum)) return std::nullopt;
        const std::string_view slug = dash == std::string_view::npos ? std::string_view{} : seg[2].substr(dash + 1);
        return ReferenceLink{url, link_idea_title(slug, seg[1]), PostKind::Idea};
    }
    return std::nullopt;
}

}  // namespace orv::app
