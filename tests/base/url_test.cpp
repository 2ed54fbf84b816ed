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

}  // namespace
}  // namespace orv::base
