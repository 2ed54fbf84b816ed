// One reading of a URL's authority, its port and its request target.
#include "base/url.hpp"

#include <algorithm>
#include <charconv>

namespace orv::base {

namespace {

bool url_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The URL from its authority on: blanks around it and a scheme left off.
std::string_view after_scheme(std::string_view url) {
    while (!url.empty() && url_blank(url.front())) url.remove_prefix(1);
    while (!url.empty() && url_blank(url.back())) url.remove_suffix(1);
    if (auto scheme = url.find("://"); scheme != std::string_view::npos && scheme < url.find_first_of("/?#"))
        url.remove_prefix(scheme + 3);
    return url;
}

}  // namespace

UrlAuthority url_authority(std::string_view url) {
    url = after_scheme(url);
    std::string_view authority = url.substr(0, url.find_first_of("/?#"));
    UrlAuthority out;
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        out.has_userinfo = true;
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view rest;
    if (authority.starts_with('[')) {
        // An address whose bracket never closes has no host that can be read.
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return out;
        host = authority.substr(1, close - 1);
        rest = authority.substr(close + 1);
    } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        rest = authority.substr(colon);
    }
    if (rest.starts_with(':')) out.port = std::string(rest.substr(1));
    out.host.reserve(host.size());
    for (char c : host) out.host.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return out;
}

std::string url_host(std::string_view url) { return url_authority(url).host; }

std::string url_host_port(std::string_view url) {
    UrlAuthority a = url_authority(url);
    if (a.port.empty()) return std::move(a.host);
    const bool v6 = a.host.find(':') != std::string::npos;
    return (v6 ? "[" + a.host + "]" : a.host) + ":" + a.port;
}

std::string_view url_after_authority(std::string_view url) {
    url = after_scheme(url);
    return url.substr(std::min(url.size(), url.find_first_of("/?#")));
}

std::optional<UrlEndpoint> url_endpoint(std::string_view url, std::uint16_t default_port) {
    UrlAuthority a = url_authority(url);
    if (a.host.empty() || a.has_userinfo) return std::nullopt;
    UrlEndpoint out{std::move(a.host), default_port, "/"};
    if (!a.port.empty()) {
        unsigned v = 0;
        const auto [end, ec] = std::from_chars(a.port.data(), a.port.data() + a.port.size(), v);
        if (ec != std::errc() || end != a.port.data() + a.port.size() || v == 0 || v > 65535) return std::nullopt;
        out.port = static_cast<std::uint16_t>(v);
    }
    const std::string_view rest = url_after_authority(url).substr(0, url_after_authority(url).find('#'));
    if (rest.starts_with('/')) out.target = std::string(rest);
    else out.target += rest;
    return out;
}

}  // namespace orv::base
