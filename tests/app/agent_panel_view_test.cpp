// The agent panel's views on the recording painter: answers with code
// blocks and tables, the permission card, pasted file rules and the layout
// cache that keeps long transcripts cheap.
#include "app/agent/message_layout.hpp"
#include "app/agent/pasted_files.hpp"
#include "app/agent/transcript.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/headless_frame.hpp"

#include <gtest/gtest.h>

#include <set>

namespace orv::app {
namespace {

using namespace orv::agent;
using nlohmann::json;

TEST(FileUrlPath, OnlyLocalAddressesBecomePaths) {
    struct Case {
        std::string_view url;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"file:///home/me/a.png", "/home/me/a.png"},
        {"file:///home/me/My%20Files/a.png", "/home/me/My Files/a.png"},
        {"file://localhost/tmp/x.csv", "/tmp/x.csv"},
        {"file:///C:/My%20Files/a.png", "C:/My Files/a.png"},
        {"file://server/share/a.png", std::nullopt},  // another computer's file
        {"file://server", std::nullopt},
        {"file:///bad%zz", std::nullopt},
        {"file:///bad%ff", std::nullopt},  // not UTF-8
        {"file:///trunc%4", std::nullopt},
        {"http://example.com/a.png", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(file_url_path(c.url), c.path) << c.url;
}

TEST(PastedFiles, APasteAttachesOnlyWhenEveryLineNamesAFile) {
    const std::set<std::string> files{"/data/a.csv", "/data/b c.png"};
    // The file check is handed in, so the test needs nothing on disk. It matches whole paths only,
    // which makes "/data" a path that is no file.
    auto is_file = [&](const std::string& p) { return files.contains(p); };
    using Paths = std::vector<std::string>;
    struct Case {
        std::string_view text;
        std::optional<Paths> attached;
    };
    // Lines are trimmed, and blank lines and lines starting with # are skipped. The second case
    // has a Windows line end, an empty line and a file address with blanks around it, and still
    // gives two paths. When no path is left the result is nullopt, not an empty list, so the paste
    // stays text.
    const Case cases[] = {
        {"/data/a.csv", Paths{"/data/a.csv"}},
        {"/data/a.csv\r\n\n  file:///data/b%20c.png  \n", Paths{"/data/a.csv", "/data/b c.png"}},
        {"# files\n/data/a.csv", Paths{"/data/a.csv"}},
        {"# only a comment", std::nullopt},
        {"data/a.csv", std::nullopt},               // relative
        {"/data/a.csv\n/data/missing", std::nullopt},  // one missing: all text
        {"/data", std::nullopt},
        {"file://server/data/a.csv", std::nullopt},
        {"", std::nullopt},
        {"hello world", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(pasted_file_paths(c.text, is_file), c.attached) << c.text;
}

TEST(MessageBlocks, FencesTablesListsAndHeadingsAreRecognised) {
    // The sample puts blocks directly after one another to test where each one ends: the table is
    // closed by the --- line, which becomes a rule, and the last fence is never closed.
    const auto blocks = split_message_blocks(
        "# Title\nSome `code` and **bold**.\n- one\n  2. two\n\n```python\nx = 1\n\n```\n| a | b |\n|---|:-:|\n| 1 | `x|y` |\n---\n> quoted\n```\nopen");
    std::vector<BlockKind> kinds;
    for (const auto& b : blocks) kinds.push_back(b.kind);
    // There is one Blank, from the empty line after the list. The empty line inside the python
    // fence belongs to the code.
    EXPECT_EQ(kinds, (std::vector<BlockKind>{BlockKind::Heading, BlockKind::Paragraph, BlockKind::Bullet, BlockKind::Bullet,
                                             BlockKind::Blank, BlockKind::Code, BlockKind::Table, BlockKind::Rule, BlockKind::Quote,
                                             BlockKind::Code}));
    EXPECT_EQ(blocks[0].text, "Title");
    EXPECT_EQ(blocks[3].marker, "2.");
    // The indent is the number of leading spaces, here the two before "2.".
    EXPECT_EQ(blocks[3].indent, 2);
    EXPECT_EQ(blocks[5].marker, "python");
    // The fence holds two lines, "x = 1" and an empty one. Joined they give "x = 1\n", and the
    // line end before the closing fence is not part of the code.
    EXPECT_EQ(blocks[5].text, "x = 1\n");
    // The separator row is not kept as a row, and a pipe inside backticks does not split a cell,
    // so `x|y` stays whole.
    EXPECT_EQ(blocks[6].rows, (std::vector<std::vector<std::string>>{{"a", "b"}, {"1", "`x|y`"}}));
    EXPECT_EQ(blocks[9].text, "open");  // still streaming: the fence runs to the end
}

TEST(MessageLayout, CodeBlocksGetACopyButtonAndTablesAFrameWithEveryCell) {
    RecordingPainter measure;
    const auto laid = lay_out_message(measure, "Here:\n```js\nlet a = 1;\n\n\n```\n| Symbol | Close |\n|---|---|\n| BTC | 42 |", 300.0f);
    ASSERT_EQ(laid.code.size(), 1u);
    EXPECT_EQ(laid.code[0].code, "let a = 1;");  // copied without the trailing blank lines
    // The copy button ends 4 points inside the 300 point width and is 22 wide, so it reaches from
    // 274 to 296.
    EXPECT_EQ(laid.code[0].copy.max.x, 296.0f);
    EXPECT_EQ(laid.code[0].copy.width(), 22.0f);
    ASSERT_EQ(laid.table_frames.size(), 1u);
    EXPECT_GT(laid.table_frames[0].min.y, laid.code[0].rect.max.y);
    RecordingPainter painter;
    ThemePalette palette = theme_by_name("Orvantis Dark");
    const Rgba code = code_colour(AgentKind::Claude, true);
    // The layout is made without a place on the screen. The position is given only when painting,
    // so one layout can be painted anywhere.
    paint_message(painter, palette, laid, {10.0f, 20.0f}, code);
    std::vector<std::string> texts;
    for (const auto* s : painter.of_kind(RecordingPainter::Kind::Text)) texts.push_back(s->text);
    // The texts are listed in the order they are painted, and the checks below rely on it: index 2
    // is the code line and index 3 the first header cell.
    EXPECT_EQ(texts, (std::vector<std::string>{"Here:", "js", "let a = 1;", "Symbol", "Close", "BTC", "42"}));
    const auto* code_line = painter.of_kind(RecordingPainter::Kind::Text)[2];
    EXPECT_EQ(code_line->font.family, FontFamily::Monospace);
    EXPECT_EQ(painter.of_kind(RecordingPainter::Kind::Text)[3]->font.family, FontFamily::Semibold);  // header row
    EXPECT_EQ(painter.of_kind(RecordingPainter::Kind::RectFilled)[0]->colour, palette[kBackground]);
}

TEST(MessageLayout, LongLinesWrapWithinTheWidthAndHugeTablesShareIt) {
    RecordingPainter measure;  // 7 points a character at 13.5
    // At 7 points a character the 200 letters need 1400 points, ten times the width. There is no
    // space to break at, so the word itself has to be split. The half point in the checks leaves
    // room for rounding.
    const auto laid = lay_out_message(measure, std::string(200, 'x') + " tail words here", 140.0f);
    for (const auto& r : laid.runs) EXPECT_LE(r.pos.x + r.width, 140.5f) << r.text;
    EXPECT_GT(laid.height, 21.0f * 5);
    // Either column alone would need 420 points at that measure, more than the whole 200, so the
    // columns have to share the width and wrap their cells.
    std::string table = "|" + std::string(60, 'a') + "|" + std::string(60, 'b') + "|\n|-|-|\n|c|d|";
    const auto t = lay_out_message(measure, table, 200.0f);
    ASSERT_EQ(t.table_frames.size(), 1u);
    EXPECT_LE(t.table_frames[0].max.x, 200.5f);
}

// A layout is reused only while both text and width are unchanged: the second get makes none, the
// longer text makes the second, the narrower width the third. keep_only(2) then drops the entry
// stored under 1 and keeps the one under 2.
TEST(MessageLayoutCache, AFinishedAnswerIsLaidOutOnceAndAStreamingOneWhileItGrows) {
    RecordingPainter measure;
    MessageLayoutCache cache;
    std::string text = "Hello";
    cache.get(measure, 1, 0, text, 200.0f);
    cache.get(measure, 1, 0, text, 200.0f);
    EXPECT_EQ(cache.layouts_made(), 1u);
    text += " world";
    cache.get(measure, 1, 0, text, 200.0f);
    EXPECT_EQ(cache.layouts_made(), 2u);
    cache.get(measure, 1, 0, text, 150.0f);
    EXPECT_EQ(cache.layouts_made(), 3u);
    cache.get(measure, 2, 0, text, 150.0f);
    cache.keep_only(2);
    EXPECT_EQ(cache.size(), 1u);
}

TEST(PermissionCard, ShowsTheRulesItWouldGrantAndOffersTheChatAnswerOnlyWithRules) {
    const json rules = json::parse(
        R"([{"type":"addRules","rules":[{"toolName":"Bash","ruleContent":"ls:*"}],"behavior":"allow","destination":"session"},
            {"type":"setMode","mode":"acceptEdits"},{"type":"addDirectories","directories":["/tmp/x"]}])");
    // Each kind of suggestion gets a line of its own: a rule with its tool and content, a mode,
    // and a folder.
    EXPECT_EQ(permission_rules_lines(rules), (std::vector<std::string>{"allow Bash(ls:*)", "mode acceptEdits", "folder /tmp/x"}));
    EXPECT_TRUE(permission_rules_lines(json()).empty());
    EXPECT_TRUE(offers_allow_for_chat(AgentKind::Claude, rules));
    // For Claude the answer for the whole chat needs a non-empty list of rules. An empty list or a
    // value that is no list does not offer it, while Codex offers it without rules.
    EXPECT_FALSE(offers_allow_for_chat(AgentKind::Claude, json::array()));
    EXPECT_FALSE(offers_allow_for_chat(AgentKind::Claude, json::object()));
    EXPECT_TRUE(offers_allow_for_chat(AgentKind::Codex, json()));
    EXPECT_EQ(permission_question(AgentKind::Codex), "Allow Codex to do this?");
}

// The transcript drawn headless: the card's answers come only from its rows.
TEST(Transcript, TheWaitingCardIsAnsweredByAClickOnItsRowAndNotByKeys) {
    test::HeadlessFrame frames({800, 900}, test::HeadlessFrame::Fonts::Stub);
    RecordingPainter painter;
    MessageLayoutCache cache;
    std::set<std::pair<std::uint64_t, std::size_t>> unfolded;
    Chat chat;
    chat.id = 5;
    chat.busy = true;
    chat.items = {item::User{"Please list"}, item::Assistant{"Sure:\n| a | b |\n|-|-|\n| 1 | 2 |"},
                  item::Ask{"r1", "Bash", "Run ls", "ls -la", json{{"command", "ls -la"}},
                            json::parse(R"([{"type":"addRules","rules":[{"toolName":"Bash","ruleContent":"ls:*"}]}])"), AskState::Waiting}};
    const ThemePalette palette = theme_by_name("Orvantis Dark");
    TranscriptActions out;
    auto draw = [&] {
        painter.clear();
        // The actions are reset in each frame, so `out` holds what the latest frame gave and an
        // answer from an earlier frame cannot pass for a new one.
        out = {};
        frames.frame([&] {
            TranscriptInputs in{&chat, &unfolded, frames.now()};
            transcript_section(frames.ui(), painter, palette, {{0, 0}, {400, 880}}, in, cache, out);
        });
    };
    draw();
    std::vector<std::string> texts;
    for (const auto* s : painter.of_kind(RecordingPainter::Kind::Text)) texts.push_back(s->text);
    for (std::string_view t : {"Please list", "a", "2", "Run ls", "ls -la", "Allow Claude to do this?", "Allow",
                               "Allow for this chat", "allow Bash(ls:*)", "Deny", "Waiting for your answer"})
        EXPECT_NE(std::ranges::find(texts, t), texts.end()) << t;
    // A digit typed anywhere is no answer.
    frames.key_press(ImGuiKey_2);
    draw();
    draw();
    EXPECT_FALSE(out.answer);
    // `row` points at a shape held by the painter, which the next draw clears. The click position
    // is worked out from it before click_at draws, and it must not be used after that.
    const RecordingPainter::Shape* row = nullptr;
    for (const auto* s : painter.of_kind(RecordingPainter::Kind::Text))
        if (s->text == "Allow for this chat") row = s;
    ASSERT_TRUE(row);
    testing_util::click_at(frames, {row->rect.min.x + 4.0f, row->rect.center().y}, draw);
    ASSERT_TRUE(out.answer);
    // The answer names the card by its index in the chat's items: the user's message is 0, the
    // agent's answer 1 and the question 2.
    EXPECT_EQ(out.answer->item, 2u);
    EXPECT_TRUE(out.answer->allow);
    EXPECT_TRUE(out.answer->for_chat);
}

}  // namespace
}  // namespace orv::app
