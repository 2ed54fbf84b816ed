#include "base/url.hpp"

#include <gtest/gtest.h>

namespace orv::base {
namespace {

// The inputs on which the program's four earlier readings of a host disagreed
// (the export preview, the webhook target, the gateway check and the HTTP
// client's), and the one answer each now gets.
TEST(UrlAuthority, OneReadingOfHostAndPort) {
    struct Case {
        const char* url;
        const char* host;
        const char* host_port;
    };
    const Case cases[] = {
        {"https://hooks.example.com:8443/x", "hooks.example.com", "hooks.example.com:8443"},
        {"HTTPS://Hooks.Example.com/x", "hooks.example.com", "hooks.example.com"},
        {"https://[::1]:9000/hook", "::1", "[::1]:9000"},
        {"https://[::1]/hook", "::1", "::1"},
        {"  https://h.example/a#frag ", "h.example", "h.example"},
        {" https://hooks.example.com/x", "hooks.example.com", "hooks.example.com"},
        {"https://user:pw@hooks.example:8443/x/y?z", "hooks.example", "hooks.example:8443"},
        {"https://u:p@x@h.example/a", "h.example", "h.example"},
        {"https://h.example/a@b", "h.example", "h.example"},
        {"https://h.example?to=https://evil.example/", "h.example", "h.example"},
        {"h.example/path?next=https://evil.example", "h.example", "h.example"},
        {"10.0.0.5/path", "10.0.0.5", "10.0.0.5"},
        {"https://10.0.0.5:8443/hook?x=1", "10.0.0.5", "10.0.0.5:8443"},
        {"localhost:5000", "localhost", "localhost:5000"},
        {"wss://Stream.Example:443", "stream.example", "stream.example:443"},
        {"https:///path", "", ""},
        {"https://[::1/x", "", ""},
        {"https://[]:80/x", "", ":80"},
        {"https://", "", ""},
        {"   ", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(url_host(c.url), c.host);
        EXPECT_EQ(url_host_port(c.url), c.host_port);
    }
    EXPECT_TRUE(url_authority("https://a:b@h.example").has_userinfo);
    EXPECT_FALSE(url_authority("https://h.example/a@b").has_userinfo);
}

// Where a stream connects: the inputs on which the Alpaca stream's own reading
// (user information and a query kept in the host, port 70000 wrapped to 4464,
// `abc` read as 0) and the DXLink address's (a path cut at '/' or '?') parted.
TEST(UrlEndpoint, HostPortAndTarget) {
    struct Case {
        const char* url;
        bool valid;
        const char* host;
        unsigned port;
        const char* target;
    };
    const Case cases[] = {
        {"wss://stream.data.alpaca.markets", true, "stream.data.alpaca.markets", 443, "/"},
        {"wss://stream.example:8443/v2", true, "stream.example", 8443, "/v2"},
        {"wss://127.0.0.1:65535", true, "127.0.0.1", 65535, "/"},
        {"wss://[::1]:9000/ws?x=1", true, "::1", 9000, "/ws?x=1"},
        {"wss://h.example?token=a/b", true, "h.example", 443, "/?token=a/b"},
        {"wss://h.example/a?b#frag", true, "h.example", 443, "/a?b"},
        {"wss://h.example#frag/x", true, "h.example", 443, "/"},
        {" WSS://H.Example/Path ", true, "h.example", 443, "/Path"},
        {"wss://h.example:070", true, "h.example", 70, "/"},
        {"wss://h.example:70000", false, "", 0, ""},
        {"wss://h.example:65536", false, "", 0, ""},
        {"wss://h.example:0", false, "", 0, ""},
        {"wss://h.example:abc", false, "", 0, ""},
        {"wss://h.example:", true, "h.example", 443, "/"},
        {"wss://h.example:+80", false, "", 0, ""},
        {"wss://h.example:80:90", false, "", 0, ""},
        {"wss://user:pw@h.example", false, "", 0, ""},
        {"wss://user@h.example:443/x", false, "", 0, ""},
        {"wss:///path", false, "", 0, ""},
        {"wss://[::1/x", false, "", 0, ""},
        {"", false, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto e = url_endpoint(c.url, 443);
        ASSERT_EQ(e.has_value(), c.valid);
        if (!e) continue;
        EXPECT_EQ(e->host, c.host);
        EXPECT_EQ(e->port, c.port);
        EXPECT_EQ(e->target, c.target);
    }
    // What a failed webhook's words have masked: all that follows the host.
    EXPECT_EQ(url_after_authority("https://h.example/x?u=https://e.example/s#f"), "/x?u=https://e.example/s#f");
    EXPECT_EQ(url_after_authority("h.example?to=https://evil.example/"), "?to=https://evil.example/");
    EXPECT_EQ(url_after_authority(" https://u:p@h.example#frag "), "#frag");
    EXPECT_EQ(url_after_authority("https://h.example"), "");
}

}  // namespace
}  // namespace orv::base
