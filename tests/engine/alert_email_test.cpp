#include "base/base64.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "engine/alerts/alert_email.hpp"
#include "tests/support/fake_smtp.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_tls.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <thread>

namespace orv::engine {
namespace {

using namespace std::chrono_literals;

// In the table 0 stands for a refused text. Surrounding spaces, one leading plus and leading zeros
// are accepted, so "+0000000000587" gives 587 although it has more digits than 65535. A minus
// sign, a letter among the digits, a lone plus, zero itself and numbers above 65535 give 0.
TEST(AlertEmail, PortTexts) {
    const struct {
        std::string_view text;
        std::uint16_t port;
    } cases[] = {{" 465 ", 465},    {"+587", 587},
                 {"-25", 0},        {"2x5", 0},
                 {"70000", 0},      {"65536", 0},
                 {"", 587},         {"  ", 587},
                 {"+", 0},          {"0", 0},
                 {"25", 25},        {"00025", 25},
                 {"065530", 65530}, {"+0000000000587", 587},
                 {"0000065536", 0}, {"000000", 0}};
    // The form and the sender read a port one way: what the form refuses, the
    // sender never swaps for the default port.
    for (const auto& c : cases) {
        EXPECT_EQ(smtp_port_from_text(c.text), c.port) << c.text;
        // Blank texts go through smtp_port_from_text alone, which turns them into the default 587.
        // For the others both functions must agree, and value_or(0) folds a missing port into the
        // table's 0.
        if (!c.text.empty() && c.text.find_first_not_of(' ') != std::string_view::npos) {
            EXPECT_EQ(smtp_port_of(c.text).value_or(0), c.port) << c.text;
        }
    }
}

// The steps share one workspace and build on each other, so each check depends on the settings
// stored above it. Changing the order changes which missing value a check is about.
TEST(AlertEmail, SettingsNeedHostSenderAndRecipient) {
    test::TempDir dir;
    auto ws = core::load_workspace(dir.path());
    ASSERT_TRUE(ws);
    EXPECT_FALSE(email_settings(*ws));
    // Three spaces are stored as a real value, yet must count as no host. The sender and recipient
    // are filled in before the next check, which leaves the host as the one reason for the
    // refusal.
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), *ws, "email_smtp_host", "   "));
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), *ws, "email_smtp_user", "me@example.org"));
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), *ws, "email_to", "you@example.org"));
    EXPECT_FALSE(email_settings(*ws)) << "a blank host";
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), *ws, "email_smtp_host", "smtp.example.org"));
    // No port has been stored yet, so the 587 expected below is the default. The user setting
    // serves as the sender's address.
    auto s = email_settings(*ws);
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, (EmailSettings{"smtp.example.org", 587, "me@example.org", "you@example.org"}));
    // The leading space shows that the stored text is read with the same tolerance as in the port
    // table.
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), *ws, "email_smtp_port", " 465"));
    EXPECT_EQ(email_settings(*ws)->port, 465);
    // Host, sender and port are still good here, so the blank recipient alone makes the result
    // empty.
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), *ws, "email_to", " "));
    EXPECT_FALSE(email_settings(*ws));
}

// One settings object is changed step by step, and each step is checked by the exact message. The
// counter is declared before the server because the script holds a reference to it and locals are
// destroyed in reverse order.
TEST(AlertEmail, BadAddressesAndPortZeroAreRefusedBeforeAnyConnection) {
    int contacted = 0;
    test::FakeSmtp server("220 fake", [&](const std::string&) {
        ++contacted;
        return std::string("250 ok");
    });
    EmailSettings s{"127.0.0.1", server.port(), "me@example.org", "bob"};
    EXPECT_EQ(send_alert_email(s, "pw", "s", "b").error(), "\"bob\" isn't an email address.");
    // The recipient is still "bob", yet the message names the sender: with both addresses bad, the
    // sender's is reported.
    s.user = "not an address";
    EXPECT_EQ(send_alert_email(s, "pw", "s", "b").error(), "\"not an address\" isn't an email address.");
    // A display name with the address in angle brackets is a valid sender. With both addresses now
    // good, port 0 is the only thing left to refuse.
    s.user = "Me Myself <me@example.org>";
    s.to = "you@example.org";
    s.port = 0;
    EXPECT_EQ(send_alert_email(s, "pw", "s", "b").error(), "The SMTP port must be a number from 1 to 65535.");
    // Two independent signs that nothing was said to the server: the script was never called and
    // the command log is empty.
    EXPECT_EQ(contacted, 0);
    EXPECT_TRUE(server.commands().empty());
}

TEST(AlertEmail, NothingGoesInTheClearWithoutStartTls) {
    test::FakeSmtp server("220 fake ESMTP", [](const std::string& c) -> std::string {
        // A reply line with "250-" announces another line and "250 " ends the reply. This one
        // offers a sign-in but no STARTTLS, so a sender that ignored the missing encryption would
        // have everything it needs to go on.
        if (c.starts_with("EHLO")) return "250-fake\r\n250 AUTH PLAIN LOGIN";
        if (c == "QUIT") return "221 bye";
        return "250 ok";
    });
    EmailSettings s{"127.0.0.1", server.port(), "me@example.org", "you@example.org"};
    const auto sent = send_alert_email(s, "pw", "s", "b", {.timeout = 20s});
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "internal client error: STARTTLS is not supported on this server");
    // The error text alone wouldn't show what went out before it, so the log is searched for the
    // sign-in and for the start of the message.
    for (const auto& c : server.commands()) {
        EXPECT_FALSE(c.starts_with("AUTH")) << c;
        EXPECT_FALSE(c.starts_with("MAIL")) << c;
    }
}

// The first digit of the code picks the wording: 554 becomes a permanent error and 421 a transient
// one. The code goes into the brackets and the text after it is passed on unchanged.
TEST(AlertEmail, RefusalsAreToldInTheServersWords) {
    const struct {
        std::string greeting;
        std::string error;
    } cases[] = {
        {"554 no service for you", "permanent error (554): no service for you"},
        {"421 too busy, come back later", "transient error (421): too busy, come back later"},
    };
    for (const auto& c : cases) {
        test::FakeSmtp server(c.greeting, [](const std::string&) { return std::string("221 bye"); });
        EmailSettings s{"127.0.0.1", server.port(), "me@example.org", "you@example.org"};
        const auto sent = send_alert_email(s, "pw", "s", "b", {.timeout = 20s});
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error(), c.error);
    }
}

// `lines` continuation lines of `width` characters with `code`, then the last line.
std::string long_reply(std::string_view code, std::size_t width, std::size_t bytes, std::string_view last) {
    // Each continuation line takes width + 6 bytes: the code, the dash and CRLF. The loop stops
    // once the size is past `bytes`, so width 76 and 150,000 bytes give 1,830 lines of 82 bytes,
    // 150,060 in all. The last line gets no CRLF, like the other replies the scripts return.
    std::string out;
    while (out.size() <= bytes) out += std::string(code) + "-" + std::string(width, 'x') + "\r\n";
    return out + std::string(code) + " " + std::string(last);
}

TEST(AlertEmail, AReplyLongerThan100000BytesIsRefused) {
    // One reply of many continuation lines (short or long ones, in the
    // greeting or in the answer to a command), and one single line, each past
    // 100,000 bytes before it ends: refused in the sender's words, never the
    // mail library's.
    struct Case {
        std::string greeting;
        std::string ehlo;  // empty: the usual answer
    };
    // The widths range from 7-byte lines to 906-byte lines, and one reply has no line break at
    // all. A limit on the length of a line or on the number of lines would therefore not catch
    // every case; the bytes of the whole reply have to be counted.
    const Case cases[] = {
        {long_reply("220", 76, 150'000, "ready"), ""},
        {long_reply("220", 1, 150'000, "ready"), ""},
        {long_reply("220", 8, 400'000, "ready"), ""},
        {long_reply("220", 900, 1'000'000, "ready"), ""},
        {"220 " + std::string(150'000, 'y'), ""},
        {"220 fake", long_reply("250", 1, 150'000, "AUTH PLAIN")},
        {"220 fake", long_reply("250", 40, 317'036, "AUTH PLAIN")},
        {"220 fake", long_reply("250", 200, 2'000'000, "AUTH PLAIN")},
    };
    for (const Case& c : cases) {
        test::FakeSmtp server(c.greeting, [&](const std::string& cmd) -> std::string {
            // A case with its own EHLO text tests the answer to a command. The others fall through
            // to a short answer without STARTTLS, so a long greeting that slipped through would
            // end in a different error and fail the comparison.
            if (cmd.starts_with("EHLO") && !c.ehlo.empty()) return c.ehlo;
            if (cmd.starts_with("EHLO")) return "250 fake";
            return std::string("221 bye");
        });
        EmailSettings s{"127.0.0.1", server.port(), "me@example.org", "you@example.org"};
        const auto sent = send_alert_email(s, "pw", "s", "b", {.timeout = 20s});
        ASSERT_FALSE(sent);
        // The cases have no names, so the two sizes printed on failure tell which one it was.
        EXPECT_EQ(sent.error(), "response error: SMTP response too large") << c.greeting.size() << " " << c.ehlo.size();
    }
    // Long replies within the limits are read as usual: a greeting of many
    // lines, and after a long greeting an EHLO reply of 100 long continuation
    // lines (its last line, read whole, offers no STARTTLS).
    {
        // The loop ends after 1,098 lines of 82 bytes, 90,036 bytes, and the last line brings the
        // greeting to 90,047, still below 100,000. Of all that text the error repeats only the
        // last line's "go away".
        std::string fine;
        while (fine.size() <= 90'000) fine += "554-" + std::string(76, 'z') + "\r\n";
        test::FakeSmtp server(fine + "554 go away", [](const std::string&) { return std::string("221 bye"); });
        EmailSettings s{"127.0.0.1", server.port(), "me@example.org", "you@example.org"};
        const auto sent = send_alert_email(s, "pw", "s", "b", {.timeout = 20s});
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error(), "permanent error (554): go away");
    }
    std::string ehlo;
    // These lines add up to 100 x 906 = 90,600 bytes, and the greeting below has about 95,000.
    // Together they are well past 100,000, so the test passes only if the count starts again with
    // each reply.
    for (int i = 0; i < 100; ++i) ehlo += "250-" + std::string(900, 'e') + "\r\n";
    test::FakeSmtp server(long_reply("220", 76, 95'000, "ready"), [&](const std::string& cmd) -> std::string {
        if (cmd.starts_with("EHLO")) return ehlo + "250 AUTH PLAIN";
        return std::string("221 bye");
    });
    EmailSettings s{"127.0.0.1", server.port(), "me@example.org", "you@example.org"};
    const auto sent = send_alert_email(s, "pw", "s", "b", {.timeout = 20s});
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error(), "internal client error: STARTTLS is not supported on this server");
}

// The one-second limit has to end this send. Only the start of the error is compared, so the
// detail after "network error: " may vary.
TEST(AlertEmail, ASilentServerEndsWithinTheLimit) {
    test::FakeSmtp server("", [](const std::string&) { return std::string(); });
    EmailSettings s{"127.0.0.1", server.port(), "me@example.org", "you@example.org"};
    const auto sent = send_alert_email(s, "pw", "s", "b", {.timeout = 1s});
    ASSERT_FALSE(sent);
    EXPECT_TRUE(sent.error().starts_with("network error: ")) << sent.error();
}

// A server that takes one message the way a submission server does.
test::FakeSmtp::Script submission(bool offer_starttls, std::string auth = "AUTH PLAIN LOGIN") {
    // Captures by copy, because the returned script is called long after this function's
    // parameters are gone.
    return [=](const std::string& c) -> std::string {
        if (c.starts_with("EHLO"))
            return offer_starttls ? "250-fake\r\n250-STARTTLS\r\n250 " + auth : "250-fake\r\n250 " + auth;
        if (c == "STARTTLS") return "220 go ahead";
        // The sign-in may come in two forms. The bare command gets a 334 and the credentials
        // follow on their own line; with the credentials on the same line, the next branch accepts
        // at once. The exact match keeps the two apart.
        if (c == "AUTH PLAIN") return "334 ";
        // A line without a space is taken for the credentials that follow a 334, since they are
        // base64. DATA and QUIT have no space either and must be excluded, or they would be
        // answered with 235. "<end of data>" contains spaces and so reaches the final 250.
        if (c.starts_with("AUTH PLAIN ") || (c.find(' ') == std::string::npos && c != "DATA" && c != "QUIT"))
            return "235 welcome";
        if (c == "DATA") return "354 go on";
        if (c == "QUIT") return "221 bye";
        return "250 ok";
    };
}

TEST(AlertEmail, SendsOverStartTlsAndImplicitTls) {
    const struct {
        test::FakeSmtp::Tls tls;
        bool implicit;
    } cases[] = {{test::FakeSmtp::Tls::StartTls, false}, {test::FakeSmtp::Tls::Implicit, true}};
    for (const auto& c : cases) {
        // STARTTLS is offered only where the connection begins in the clear; with implicit TLS it
        // is encrypted from the first byte.
        test::FakeSmtp server("220 fake ESMTP", submission(!c.implicit), c.tls);
        // The display name must not reach the envelope: the MAIL FROM check below expects the bare
        // address.
        EmailSettings s{"127.0.0.1", server.port(), "Me <me@example.org>", "you@example.org"};
        // The server's own port stands in for 465 where implicit TLS is meant.
        const SmtpOptions options{.timeout = 20s,
                                  .extra_ca_file = test::TestCertificates::shared().ca_file().string(),
                                  .implicit_tls_port = c.implicit ? server.port() : std::uint16_t(465)};
        // The subject has a character outside ASCII, and the body has a bare newline and a line
        // that begins with a dot, the character SMTP uses to end a message. The checks cover the
        // commands and the end of the data, not the text that arrived.
        const auto sent = send_alert_email(s, "pw", "Orvantis: BTC \u2191", "crossed\n.hidden dot line", options);
        ASSERT_TRUE(sent) << sent.error() << " after: " << [&] {
            std::string all;
            for (auto& x : server.commands()) all += x + " | ";
            return all;
        }();
        const auto commands = server.commands();
        const auto has = [&](std::string_view prefix) {
            return std::ranges::any_of(commands, [&](const std::string& x) { return x.starts_with(prefix); });
        };
        // Compares both ways: STARTTLS must be in the log for the first case and must be absent
        // for the second.
        EXPECT_EQ(has("STARTTLS"), !c.implicit);
        EXPECT_TRUE(has("AUTH PLAIN"));
        EXPECT_TRUE(has("MAIL FROM:<me@example.org>"));
        EXPECT_TRUE(has("RCPT TO:<you@example.org>"));
        EXPECT_TRUE(has("<end of data>"));
    }
}

TEST(AlertEmail, ALoginTheServerRefusesIsAPermanentError) {
    test::FakeSmtp server(
        "220 fake ESMTP",
        [](const std::string& c) -> std::string {
            if (c.starts_with("EHLO")) return "250-fake\r\n250-STARTTLS\r\n250 AUTH PLAIN LOGIN";
            if (c == "STARTTLS") return "220 go ahead";
            // Matches by prefix, so the sign-in is refused whether or not the credentials came on
            // the AUTH line.
            if (c.starts_with("AUTH")) return "535 5.7.8 bad credentials";
            if (c == "QUIT") return "221 bye";
            return "250 ok";
        },
        test::FakeSmtp::Tls::StartTls);
    EmailSettings s{"127.0.0.1", server.port(), "me@example.org", "you@example.org"};
    const auto sent = send_alert_email(
        s, "pw", "s", "b", {.timeout = 20s, .extra_ca_file = test::TestCertificates::shared().ca_file().string()});
    ASSERT_FALSE(sent);
    // The code 535 is kept, while the server's own "5.7.8 bad credentials" gives way to fixed
    // words.
    EXPECT_EQ(sent.error(), "permanent error (535): the server refused the sign-in");
}

// A server may quote what it was sent during the sign-in, whole or in part,
// in one reply line or spread over several: no reply text of the sign-in is
// shown, only its code and fixed words. Replies after the sign-in are still
// told in the server's words.
TEST(AlertEmail, ASignInRefusalNeverQuotesTheServer) {
    const std::string password = "correct-horse-battery-staple";
    // The length 16 counts a zero byte, the 14 characters of the address and another zero byte. It
    // has to be given, since a string built from the bare literal would stop at the first zero and
    // be empty. This is the PLAIN layout: an empty identity, the user, then the password.
    const std::string plain = base::encode_base64(std::string("\0me@example.org\0", 16) + password);
    const std::string user = base::encode_base64("me@example.org");
    const std::string pass = base::encode_base64(password);
    struct Case {
        const char* what;
        std::string auth;                                        // what the server offers
        std::function<std::string(const std::string&)> refusal;  // the reply to the last sign-in line
        std::string expected;
    };
    const Case cases[] = {
        {"whole PLAIN line", "AUTH PLAIN", [](const std::string& cmd) { return "535 5.7.8 rejected " + cmd; },
         "permanent error (535): the server refused the sign-in"},
        {"PLAIN line without its last 6 characters", "AUTH PLAIN",
         [](const std::string& cmd) { return "535 5.7.8 rejected " + cmd.substr(0, cmd.size() - 6); },
         "permanent error (535): the server refused the sign-in"},
        {"password without its first 2 characters", "AUTH PLAIN",
         [&](const std::string&) { return "535 5.7.8 rejected " + password.substr(2); },
         "permanent error (535): the server refused the sign-in"},
        {"password over two reply lines", "AUTH PLAIN",
         [&](const std::string&) {
             // The first line ends in "correct-hors" and the second in "e-battery-staple", so a
             // search for the whole password would find it in neither.
             return "535-5.7.8 rejected " + password.substr(0, 12) + "\r\n535 " + password.substr(12);
         },
         "permanent error (535): the server refused the sign-in"},
        {"LOGIN password line in part", "AUTH LOGIN",
         [](const std::string& cmd) { return "535 5.7.8 rejected " + cmd.substr(2); },
         "permanent error (535): the server refused the sign-in"},
        {"a passing refusal", "AUTH PLAIN",
         [&](const std::string&) { return "454 4.7.0 later, " + password.substr(1); },
         "transient error (454): the server refused the sign-in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeSmtp server(
            "220 fake ESMTP",
            [&](const std::string& cmd) -> std::string {
                if (cmd.starts_with("EHLO")) return "250-fake\r\n250-STARTTLS\r\n250 " + c.auth;
                if (cmd == "STARTTLS") return "220 go ahead";
                if (cmd == "QUIT") return "221 bye";
                if (cmd == "AUTH PLAIN") return "334 ";
                if (cmd == "AUTH LOGIN") return "334 VXNlcm5hbWU6";
                if (cmd == user) return "334 UGFzc3dvcmQ6";
                // Everything the branches above don't answer ends here: the line with the PLAIN
                // credentials, or the LOGIN password after the user line was answered. The refusal
                // can therefore quote what it was just sent.
                return c.refusal(cmd);
            },
            test::FakeSmtp::Tls::StartTls);
        EmailSettings s{"127.0.0.1", server.port(), "me@example.org", "you@example.org"};
        const auto sent =
            send_alert_email(s, password, "s", "b",
                             {.timeout = 20s, .extra_ca_file = test::TestCertificates::shared().ca_file().string()});
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error(), c.expected);
        const auto commands = server.commands();
        // A send that failed before the password went out would prove nothing about quoting. The
        // comparison is for equality, so the credentials must have been logged as a line of their
        // own.
        EXPECT_TRUE(std::ranges::any_of(commands, [&](const std::string& x) { return x == plain || x == pass; }))
            << "the sign-in really carried the password";
    }
}

// Once AUTH has gone out, a server may quote the sign-in in any later reply,
// in a form no mask would find (a piece of the PLAIN line, the password short
// of a character, spread over lines): for the rest of the session no reply
// text is told, only its code and fixed words for the step it refused.
TEST(AlertEmail, NoServerTextIsToldOnceTheSignInWasSent) {
    const std::string password = "correct-horse-battery-staple";
    const std::string plain = base::encode_base64(std::string("\0me@example.org\0", 16) + password);
    const std::string user = base::encode_base64("me@example.org");
    const std::string pass = base::encode_base64(password);
    struct Case {
        const char* what;
        std::string auth;                                      // what the server offers
        // Compared as a prefix, so "MAIL" matches the full MAIL FROM line.
        std::string refused;                                   // the command refused: MAIL, RCPT, DATA or <end of data>
        std::function<std::string(const std::string&)> reply;  // the refusal, given the sign-in line(s)
        std::string expected;
    };
    // The refused step sets the fixed words: MAIL gives the sender, RCPT the recipient, and both
    // DATA and the end of the data the message. The code's first digit still decides between
    // permanent and transient, as 553 and 451 show.
    const Case cases[] = {
        {"MAIL: PLAIN line without its last 6", "AUTH PLAIN", "MAIL",
         [&](const std::string&) { return "550 5.7.1 not you " + plain.substr(0, plain.size() - 6); },
         "permanent error (550): the server refused the sender"},
        {"MAIL: PLAIN line without its first character", "AUTH PLAIN", "MAIL",
         [&](const std::string&) { return "550 5.7.1 not you " + plain.substr(1); },
         "permanent error (550): the server refused the sender"},
        {"MAIL: PLAIN line without its first 2 characters", "AUTH PLAIN", "MAIL",
         [&](const std::string&) { return "553 " + plain.substr(2); },
         "permanent error (553): the server refused the sender"},
        {"MAIL: the whole password, transient", "AUTH PLAIN", "MAIL",
         [&](const std::string&) { return "451 4.3.0 try later " + password; },
         "transient error (451): the server refused the sender"},
        {"RCPT: the password without its last character", "AUTH PLAIN", "RCPT",
         [&](const std::string&) { return "550 5.1.1 " + password.substr(0, password.size() - 1); },
         "permanent error (550): the server refused the recipient"},
        {"RCPT: the password split over two lines", "AUTH PLAIN", "RCPT",
         [&](const std::string&) {
             // Splits the password into "correct-h" and "orse-battery-staple", one part in each
             // reply line.
             return "550-5.1.1 " + password.substr(0, 9) + "\r\n550 5.1.1 " + password.substr(9);
         },
         "permanent error (550): the server refused the recipient"},
        {"RCPT: the password in capitals", "AUTH PLAIN", "RCPT",
         [&](const std::string&) {
             std::string up = password;
             // The cast is needed because std::toupper is undefined for negative values other than
             // EOF, which a plain char can hold.
             for (char& ch : up) ch = char(std::toupper(static_cast<unsigned char>(ch)));
             return "550 " + up;
         },
         "permanent error (550): the server refused the recipient"},
        {"DATA: the PLAIN line, transient", "AUTH PLAIN", "DATA",
         [&](const std::string&) { return "452 4.3.1 " + plain; },
         "transient error (452): the server refused the message"},
        {"end of data: a piece of the PLAIN line, transient", "AUTH PLAIN", "<end of data>",
         [&](const std::string&) { return "451 4.7.1 " + plain.substr(3, 20); },
         "transient error (451): the server refused the message"},
        {"end of data: the base64 password", "AUTH PLAIN", "<end of data>",
         [&](const std::string&) { return "554 5.6.0 " + pass; },
         "permanent error (554): the server refused the message"},
        {"LOGIN: the password line without its first character", "AUTH LOGIN", "MAIL",
         [&](const std::string&) { return "550 " + pass.substr(1); },
         "permanent error (550): the server refused the sender"},
        {"LOGIN: the user line, in a reply to RCPT", "AUTH LOGIN", "RCPT",
         [&](const std::string&) { return "550 " + user + " and " + password.substr(3); },
         "permanent error (550): the server refused the recipient"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeSmtp server(
            "220 fake ESMTP",
            [&](const std::string& cmd) -> std::string {
                if (cmd.starts_with("EHLO")) return "250-fake\r\n250-STARTTLS\r\n250 " + c.auth;
                if (cmd == "STARTTLS") return "220 go ahead";
                if (cmd == "QUIT") return "221 bye";
                if (cmd == "AUTH PLAIN") return "334 ";
                if (cmd == "AUTH LOGIN") return "334 VXNlcm5hbWU6";
                if (cmd == user) return "334 UGFzc3dvcmQ6";
                if (cmd == plain || cmd == "AUTH PLAIN " + plain || cmd == pass) return "235 welcome";
                // Has to stand before the DATA branch, or the case that refuses DATA would get a
                // 354 instead. For "<end of data>" the order works the other way: DATA is accepted
                // below first, and the refusal comes with the next entry.
                if (cmd.starts_with(c.refused)) return c.reply(cmd);
                if (cmd == "DATA") return "354 go on";
                return "250 ok";
            },
            test::FakeSmtp::Tls::StartTls);
        EmailSettings s{"127.0.0.1", server.port(), "me@example.org", "you@example.org"};
        const auto sent =
            send_alert_email(s, password, "s", "b",
                             {.timeout = 20s, .extra_ca_file = test::TestCertificates::shared().ca_file().string()});
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error(), c.expected);
        const auto commands = server.commands();
        // Makes sure the session got as far as the refused step; an earlier failure would
        // otherwise leave the cause unclear.
        EXPECT_TRUE(std::ranges::any_of(commands, [&](const std::string& x) { return x.starts_with(c.refused); }))
            << "the refusal came after the sign-in";
    }
}

// Before anything secret went out (no sign-in offered) the server's words are still told.
TEST(AlertEmail, WithoutASignInRefusalsKeepTheServersWords) {
    test::FakeSmtp server(
        "220 fake ESMTP",
        [&](const std::string& cmd) -> std::string {
            // STARTTLS is the only extension offered, so the sender goes on to MAIL without
            // signing in, although it was given a password.
            if (cmd.starts_with("EHLO")) return "250-fake\r\n250 STARTTLS";
            if (cmd == "STARTTLS") return "220 go ahead";
            if (cmd == "QUIT") return "221 bye";
            if (cmd.starts_with("MAIL")) return "550 5.7.1 relaying denied";
            return "250 ok";
        },
        test::FakeSmtp::Tls::StartTls);
    EmailSettings s{"127.0.0.1", server.port(), "me@example.org", "you@example.org"};
    const auto sent = send_alert_email(
        s, "pw", "s", "b", {.timeout = 20s, .extra_ca_file = test::TestCertificates::shared().ca_file().string()});
    ASSERT_FALSE(sent);
    // Here the whole text after the code is kept, including "5.7.1", unlike the refusals that
    // follow a sign-in.
    EXPECT_EQ(sent.error(), "permanent error (550): 5.7.1 relaying denied");
}

// An exchange under way ends as soon as its caller gives up on it.
TEST(AlertEmail, ACancelledSendEndsAtOnce) {
    test::FakeSmtp server("220 fake ESMTP", [](const std::string&) { return std::string(); });  // then silent
    EmailSettings s{"127.0.0.1", server.port(), "me@example.org", "you@example.org"};
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        // Waiting for the first logged command puts the cancel in the middle of an exchange, not
        // before it. The deadline lets the thread finish, and still cancel, if no command ever
        // arrives.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (server.commands().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        cancel = true;
    });
    // Without the cancel the silent server would hold the send for its whole limit.
    const auto sent =
        send_alert_email(s, "pw", "s", "b", {.timeout = 600s, .cancelled = [&] { return cancel.load(); }});
    // The join must come before the assertions. A failed ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the whole program.
    canceller.join();
    ASSERT_FALSE(sent);
    EXPECT_TRUE(sent.error().starts_with("network error: ")) << sent.error();
}

// A send cancelled while it waits tells whether the whole message had gone
// out: only after the message's end is the server's answer what is missing.
// The connection is then cut, not closed with a QUIT that would wait for a
// server that stopped answering.
TEST(AlertEmail, ACancelledSendTellsWhetherTheMessageWentOut) {
    const struct {
        const char* what;
        std::string silent_after;  // the server says nothing from this command on
        bool sent;
    } cases[] = {
        {"no answer to the sign-in", "AUTH PLAIN", false},         {"no answer to the sender", "MAIL FROM", false},
        {"no answer to the recipient", "RCPT TO", false},          {"no answer to DATA", "DATA", false},
        {"no answer to the message's end", "<end of data>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answer = submission(true);
        // Set by the server's script and polled by the cancelling thread, hence atomic. Once true
        // it stays true for the rest of the case.
        std::atomic<bool> silent{false};
        test::FakeSmtp server(
            "220 fake ESMTP",
            [&](const std::string& command) -> std::string {
                // The flag is set before the reply is chosen, so the matching command is itself
                // left unanswered. Until then the full submission script replies as usual.
                if (command.starts_with(c.silent_after)) silent = true;
                return silent ? std::string() : answer(command);
            },
            test::FakeSmtp::Tls::StartTls);
        EmailSettings s{"127.0.0.1", server.port(), "me@example.org", "you@example.org"};
        std::atomic<bool> cancel{false};
        std::thread canceller([&] {
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            while (!silent && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
            // The flag goes up while the command is still being handled; the pause gives the
            // sender time to be waiting for the answer when the cancel comes.
            std::this_thread::sleep_for(100ms);
            cancel = true;
        });
        // Starts as the opposite of what is expected, so the check passes only if the send really
        // writes the flag. For DATA it starts true and must come back false; for the message's end
        // it starts false and must become true.
        bool message_sent = !c.sent;
        const auto sent = send_alert_email(s, "pw", "s", std::string(100'000, 'b'),
                                           {.timeout = 600s,
                                            .extra_ca_file = test::TestCertificates::shared().ca_file().string(),
                                            .cancelled = [&] { return cancel.load(); },
                                            .message_sent = &message_sent});
        // Joined before the first ASSERT, and before the flags the thread refers to go out of
        // scope at the end of the loop body.
        canceller.join();
        ASSERT_FALSE(sent);
        EXPECT_EQ(message_sent, c.sent);
        // Cut off, not closed with a QUIT whose answer would be waited for.
        for (const std::string& command : server.commands()) EXPECT_NE(command, "QUIT");
    }
}

}  // namespace
}  // namespace orv::engine
