/*
 * Checks the sign-in flow by running small shell scripts in place of a real login program. Polling
 * a session picks up the link the child prints, a submitted code then goes to the child's input,
 * and polling returns true once the child has ended. One script writes its arguments and the code
 * it read to files, so the test sees what reached the child.
 */
#include "agent/sign_in.hpp"

#include "tests/agent/fake_program.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/hang.hpp"

#include <gtest/gtest.h>

namespace orv::agent {
namespace {

TEST(FindSignInLink, FromHttpsToTheNextWhiteSpace) {
    // The scheme must match in lower case and with its s. The byte \xff is not valid UTF-8, yet it
    // stays in the link, which runs on to the space after b.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Open https://claude.ai/oauth?code=1 in your browser", "https://claude.ai/oauth?code=1"},
        {"go: https://x.test/a", "https://x.test/a"},
        {"HTTPS://x.test/a", std::nullopt},
        {"http://x.test/a", std::nullopt},
        {"https://x.test/a\xC2\xA0next", "https://x.test/a"},  // no-break space is white space
        {"https://x.test/\xff"
         "b c",
         "https://x.test/\xff"
         "b"},
    };
    for (const auto& [line, link] : cases) EXPECT_EQ(find_sign_in_link(line), link) << line;
}

TEST(SignIn, AFakeLoginPrintsALinkTakesTheCodeAndEnds) {
    test::TempDir dir;
    const auto d = dir.path().string();
    const auto program =
        test_support::write_fake_program(dir.path(), "claude",
                                         "echo \"$@\" > '" + d +
                                             "/args'\n"
                                             "printf 'Welcome \\377\\n' >&2\n"
                                             "echo 'Browser: https://claude.ai/oauth/authorize?x=1 (opens)'\n"
                                             "echo 'Or: https://second.test/' \n"
                                             "read code; echo \"$code\" > '" +
                                             d + "/code'\n");
    auto session = start_sign_in(AgentKind::Claude, program, "", {});
    ASSERT_TRUE(session) << session.error();
    // The script blocks in read until a code arrives, so the child does not end by itself before
    // the submits below.
    ASSERT_TRUE(test::wait_until([&] {
        poll_sign_in(*session);
        return session->link.has_value();
    }));
    EXPECT_EQ(*session->link, "https://claude.ai/oauth/authorize?x=1");

    // A blank code is refused without using up the single send.
    session->code = "   ";
    EXPECT_FALSE(submit_login_code(*session));
    EXPECT_FALSE(session->code_sent);
    session->code = "  abc-123 ";
    EXPECT_TRUE(submit_login_code(*session));
    EXPECT_TRUE(session->code_sent);
    EXPECT_FALSE(submit_login_code(*session));  // sent once

    ASSERT_TRUE(test::wait_until([&] { return poll_sign_in(*session); }));
    // The shell's read drops outer spaces itself, and echo adds the newline.
    EXPECT_EQ(test::read_all(dir / "code"), "abc-123\n");
    EXPECT_EQ(test::read_all(dir / "args"), "auth login\n");
    // The later second.test link has not replaced the first.
    EXPECT_EQ(*session->link, "https://claude.ai/oauth/authorize?x=1");
}

TEST(SignIn, ACodeForAnEndedChildIsNotCountedAsSent) {
    test::TempDir dir;
    const auto program = test_support::write_fake_program(dir.path(), "codex", "exit 1");
    auto session = start_sign_in(AgentKind::Codex, program, "", {});
    ASSERT_TRUE(session);
    // The child must have ended before the submit, or the result would depend on timing.
    ASSERT_TRUE(test::wait_until([&] { return poll_sign_in(*session); }));
    session->code = "abc";
    EXPECT_FALSE(submit_login_code(*session));
    EXPECT_FALSE(session->code_sent);
}

}  // namespace
}  // namespace orv::agent
