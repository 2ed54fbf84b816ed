// The authority of a URL (host and port) as every place that names, checks or
// shows where a request goes reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::base {

struct UrlAuthority {
    std::string host;  // lower case; an IPv6 address without its brackets
    std::string port;  // as written, empty when the URL gives none
    bool has_userinfo = false;
};

// Blanks around the URL are ignored; a scheme counts only before the first
// '/', '?' or '#', so a URL quoted in a query cannot lend its host.
UrlAuthority url_authority(std::string_view url);
// The host alone ("hooks.example.com", "::1"); empty when none can be read.
std::string url_host(std::string_view url);
// The host and, when given, its port, as shown to a user ("hooks.example.com:8443", "[::1]:9000").
std::string url_host_port(std::string_view url);

// What follows the authority, as written: the path, query and fragment ("" when none).
std::string_view url_after_authority(std::string_view url);

// Where a connection to the URL goes: its host, its port (`default_port` when
// none is written) and what a request sends after the authority (the path and
// query, "/" when there is no path, a fragment left off). None for a URL with
// no host, with user information, or with a port that is no port (not all
// digits, 0 or above 65535).
struct UrlEndpoint {
    std::string host;
    std::uint16_t port = 0;
    std::string target;
};
std::optional<UrlEndpoint> url_endpoint(std::string_view url, std::uint16_t default_port);

}  // namespace orv::base
