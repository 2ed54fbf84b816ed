// The members of an agent's line cut at the line bound, read from its first
// bytes and from its last: an id written after a long argument is found at
// the end, an object whose key lies in the cut middle takes the key the first
// bytes had open at its depth, and a key found at both ends counts as none.
#include "agent/json_fields.hpp"

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <string>
#include <vector>

namespace orv::agent::detail {
namespace {

using nlohmann::json;

// Each case hands the reader the two ends of a line as separate texts, so what lay between them is
// left open. The reader gets a list of member paths and answers with one value for each, in the
// order of the list, null where it can't vouch for one. After the plain run every case that
// expects a result is run again with blanks put into its last bytes, and must give the same
// values. The property below it draws the texts and the cut at random and checks one rule only.
TEST(CutLineMembers, IdsAreReadFromEitherEnd) {
    // A path lists keys from the outermost object inward, so {"request", "message", "id"} names a
    // member three objects deep. The order here is the order of the values in each case's want.
    // The cases hold spans, which own nothing, so these arrays must outlive them.
    static const MemberPath claude[] = {
        {"type"}, {"request_id"}, {"request", "subtype"}, {"request", "server_name"}, {"request", "message", "id"}};
    // The id comes first here although many of the lines write the method first: want follows the
    // paths, not the line.
    static const MemberPath codex[] = {{"id"}, {"method"}};
    // Filler with no quote, backslash or bracket in it, so last bytes that begin with it show no
    // structure until the text written after it.
    const std::string x(64, 'x');
    // A null in want says that the value must not be given; an empty want says that there must be
    // no result at all. Take the "evil" id: its first bytes leave five objects open, but its last
    // bytes close only three. Counted back from the end the id sits at depth three, where the
    // first bytes had request.message open, and would pass for the message's id. The depths
    // disagree with the cut, so null is wanted. Likewise 123 before the cut and 45 after it may be
    // parts of one longer number, so neither is an id.
    const struct {
        const char* what;
        std::span<const MemberPath> paths;
        std::string head, tail;
        std::vector<json> want;
    } cases[] = {
        {"everything before the cut",
         claude,
         R"({"type":"control_request","request_id":"c1","request":{"subtype":"mcp_message","server_name":"orvantis",)"
         R"("message":{"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"arguments":{"a":")" +
             x,
         x + R"("}}}}})",
         {"control_request", "c1", "mcp_message", "orvantis", 7}},
        {"the request id after a long argument",
         claude,
         R"({"type":"control_request","request":{"subtype":"mcp_message","server_name":"orvantis",)"
         R"("message":{"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"arguments":{"a":")" +
             x,
         x + R"("}}}},"request_id":"c2"})",
         {"control_request", "c2", "mcp_message", "orvantis", 7}},
        {"the tool message's id after its long argument",
         claude,
         R"({"type":"control_request","request_id":"c3","request":{"subtype":"mcp_message","server_name":"orvantis",)"
         R"("message":{"method":"tools/call","params":{"arguments":{"a":")" +
             x,
         x + R"("}},"jsonrpc":"2.0","id":8}}})",
         {"control_request", "c3", "mcp_message", "orvantis", 8}},
        {"every member after the argument",
         claude,
         R"({"request":{"message":{"params":{"arguments":{"a":")" + x,
         x + R"("}},"id":"r-9","method":"tools/call"},"subtype":"mcp_message","server_name":"orvantis"},)"
             R"("request_id":"c4","type":"control_request"})",
         {"control_request", "c4", "mcp_message", "orvantis", "r-9"}},
        {"quotes and backslashes in the last bytes",
         claude,
         R"({"request":{"subtype":"mcp_message","server_name":"orvantis","message":{"params":{"a":")" + x,
         R"(ab\\"},"id":5}},"request_id":"q\"5","type":"control_request"})",
         {"control_request", "q\"5", "mcp_message", "orvantis", 5}},
        {"last bytes that begin inside a string with quotes in it",
         claude,
         R"({"type":"control_request","request":{"subtype":"can_use_tool","input":{"command":")" + x,
         R"(echo \"}\" \"request_id\":\"fake\"}"}},"request_id":"p1"})",
         {"control_request", "p1", "can_use_tool", nullptr, nullptr}},
        {"a key at both ends counts as none",
         claude,
         R"({"type":"control_request","request_id":"a","request":{"x":")" + x,
         x + R"("},"request_id":"b"})",
         {"control_request", nullptr, nullptr, nullptr, nullptr}},
        {"a key twice in the last bytes counts as none",
         claude,
         R"({"type":"control_request","request":{"x":")" + x,
         x + R"("},"request_id":"b","request_id":"c"})",
         {"control_request", nullptr, nullptr, nullptr, nullptr}},
        {"last bytes that end no object",
         claude,
         R"({"type":"control_request","request":{"x":")" + x,
         x,
         {"control_request", nullptr, nullptr, nullptr, nullptr}},
        {"last bytes that end in a bracket after their object",
         claude,
         R"({"request":{"x":1,)",
         R"(,"subtype":"s"}])",
         {nullptr, nullptr, nullptr, nullptr, nullptr}},
        {"last bytes in another object, shallower than the first bytes' one",
         claude,
         R"({"request":{"message":{"a":")" + x,
         x + R"(","subtype":"s"}})",
         {nullptr, nullptr, nullptr, nullptr, nullptr}},
        {"an array between the cut and the ids",
         claude,
         R"({"request":{"subtype":"mcp_message","server_name":"orvantis","message":{"params":[1,2,")" + x,
         x + R"(",3],"id":4}},"request_id":"c","type":"control_request"})",
         {"control_request", "c", "mcp_message", "orvantis", 4}},
        {"the object open at the cut closed in the middle",
         claude,
         R"({"type":"control_request","request_id":"c6","request":{"subtype":"x","input":")" + x,
         x + R"("},"other":{"id":1,"subtype":"y"}})",
         {"control_request", "c6", "x", nullptr, nullptr}},
        {"a container where a scalar is wanted",
         claude,
         R"({"type":"control_request","request":{"x":")" + x,
         x + R"("},"request_id":{"a":1}})",
         {"control_request", nullptr, nullptr, nullptr, nullptr}},
        {"no JSON at all", claude, x, x + "}", {}},
        {"codex: the id after the parameters",
         codex,
         R"({"method":"item/tool/call","params":{"arguments":")" + x,
         x + R"("},"id":42})",
         {42, "item/tool/call"}},
        {"codex: scalars of every kind at the end",
         codex,
         R"({"params":{"delta":")" + x,
         x + R"("},"n":-1.5e3,"ok":true,"z":null,"method":"item/agentMessage/delta"})",
         {nullptr, "item/agentMessage/delta"}},
        {"codex: a number cut at the last byte of the first bytes",
         codex,
         R"({"method":"m","id":123)",
         R"(45})",
         {nullptr, "m"}},
        {"codex: a negative number after the id",
         codex,
         R"({"method":"m","params":{"a":")" + x,
         x + R"("},"id":42,"n":-1})",
         {42, "m"}},
        {"codex: a fraction after the id",
         codex,
         R"({"method":"m","params":{"a":")" + x,
         x + R"("},"id":43,"n":2.5})",
         {43, "m"}},
        {"codex: an exponent with its sign after the id",
         codex,
         R"({"method":"m","params":{"a":")" + x,
         x + R"("},"id":44,"n":1E+5})",
         {44, "m"}},
        {"codex: every sign of a number after the id",
         codex,
         R"({"method":"m","params":{"a":")" + x,
         x + R"("},"id":45,"n":-2.5e-3})",
         {45, "m"}},
        {"codex: an empty text after the id",
         codex,
         R"({"method":"m","params":{"a":")" + x,
         x + R"("},"id":46,"s":""})",
         {46, "m"}},
        {"codex: a number cut at the first byte of the last bytes",
         codex,
         R"({"method":"m","params":{"a":)",
         R"(12345},"id":7})",
         {7, "m"}},
        {"a second object in the last bytes lends none of its members",
         claude,
         R"({"type":"control_request","request":{"subtype":"can_use_tool","input":{"command":")" + x,
         x + R"("}}} {"request_id":"ask-1"})",
         {"control_request", nullptr, "can_use_tool", nullptr, nullptr}},
        {"last bytes that begin just after another object's brace",
         claude,
         R"({"type":"control_request","request":{"subtype":"can_use_tool","input":{"command":")" + x,
         R"( "request_id":"ask-1"})",
         {"control_request", nullptr, "can_use_tool", nullptr, nullptr}},
        {"an object left open at another depth than the cut lends no id",
         claude,
         R"({"type":"control_request","request_id":"c7","request":{"subtype":"mcp_message","server_name":"orvantis",)"
         R"("message":{"method":"tools/call","params":{"arguments":{"a":")" +
             x,
         x + R"(","id":"evil"}}})",
         {"control_request", "c7", "mcp_message", "orvantis", nullptr}},
        {"codex: a second object in the last bytes",
         codex,
         R"({"method":"item/commandExecution/requestApproval","params":{"command":")" + x,
         x + R"("}} {"id":9})",
         {nullptr, "item/commandExecution/requestApproval"}},
        {"codex: the id in the middle",
         codex,
         R"({"method":"item/tool/call","params":{"a":")" + x,
         x + R"("},"more":")" + x,
         {nullptr, "item/tool/call"}},
    };
    for (const auto& c : cases) {
        // The reader is told nothing of how many bytes were dropped between the two texts, or
        // whether there were any.
        const auto got = cut_line_members(c.head, c.tail, c.paths);
        // No result differs from a result full of nulls: the text with no JSON in it wants the
        // first, while last bytes that fit no object still want a list. There is nothing to
        // dereference or to repeat with blanks, so the case ends here.
        if (c.want.empty()) {
            EXPECT_FALSE(got) << c.what;
            continue;
        }
        // A fatal check, because the next line dereferences the result. A failure here ends the
        // whole test, and the cases after it don't run.
        ASSERT_TRUE(got) << c.what;
        // Compared as JSON arrays, so length, order and kind all count: the number 7 and the text
        // "7" differ, while signed and unsigned 7 are equal.
        EXPECT_EQ(json(*got), json(c.want)) << c.what;
        // Blanks around tokens change nothing: after the last string's
        // quote, where the bytes are sure to be outside any string, and at
        // the end, of each kind JSON allows.
        for (const char* blank : {" ", "\t", "\n", "\r", "\r\n", " \t\n\r"}) {
            // Some last bytes hold no quote, such as 45}. Then rfind gives npos, and npos + 1
            // wraps to 0: the kept part is empty and the loop starts at the first byte. With one
            // space as the blank, 45} becomes 45, a space, the brace and two more spaces.
            const std::size_t quote = c.tail.rfind('"');
            std::string spaced = c.tail.substr(0, quote + 1);
            for (std::size_t i = quote + 1; i < c.tail.size(); ++i) {
                // Only structural bytes get blanks around them. Digits, signs, points and letters
                // are copied as they are, since a blank inside -2.5e-3 or true would change the
                // value.
                const bool token = std::string_view("{}[]:,").find(c.tail[i]) != std::string_view::npos;
                // The byte is made a string before the additions, because blank is a plain pointer
                // and adding a char to it would move the pointer instead of joining texts.
                spaced += token ? blank + std::string(1, c.tail[i]) + blank : std::string(1, c.tail[i]);
            }
            spaced += blank;
            // Only the last bytes are changed; the first bytes stay as the case wrote them.
            const auto blanks = cut_line_members(c.head, spaced, c.paths);
            // The blank is shown through dump, so a newline or tab appears as its escape in the
            // message.
            ASSERT_TRUE(blanks) << c.what << " with blanks " << json(blank).dump();
            EXPECT_EQ(json(*blanks), json(c.want)) << c.what << " with blanks " << json(blank).dump();
        }
    }
}

// Wherever a line holding a second object after its own is cut, as long as
// the last bytes reach back to that object's brace or to just after it, the
// second object's id is never read as the line's: not its request id for
// Claude Code, not its id for Codex.
RC_GTEST_PROP(CutLineMembers, ASecondObjectNeverLendsItsId, ()) {
    // The last assertion picks its value by position: request_id is at index 1 here, and id is at
    // index 0 in the list below. Reordering either list means changing that index too.
    static const MemberPath claude[] = {
        {"type"}, {"request_id"}, {"request", "subtype"}, {"request", "server_name"}, {"request", "message", "id"}};
    static const MemberPath codex[] = {{"id"}, {"method"}};
    const bool is_claude = *rc::gen::arbitrary<bool>();
    // From 1 to 199 letters, as the upper bound of inRange is left out. The length varies how far
    // the first bytes can reach into the argument.
    const std::string long_text(std::size_t(*rc::gen::inRange(1, 200)), 'x');
    // A complete object in either form, with neither a request_id nor an id of its own, so an
    // "ask-1" in the answer can only have come from the second object.
    const std::string first =
        is_claude ? R"({"type":"control_request","request":{"subtype":"can_use_tool","input":{"command":")" +
                        long_text + R"("}}})"
                  : R"({"method":"item/commandExecution/requestApproval","params":{"command":")" + long_text + R"("}})";
    // Besides nothing and plain blanks, this puts stray commas, braces and brackets between the
    // objects, so the rule is also tried on lines that are not valid JSON.
    const std::string between = *rc::gen::element<std::string>("", " ", ",", "\n", "} ", "]");
    const std::string blank = *rc::gen::element<std::string>("", " ", "\n\t");
    // The id is the first member, so last bytes that start no later than its opening quote hold it
    // whole.
    std::string second = "{" + blank + (is_claude ? R"("request_id":"ask-1")" : R"("id":"ask-1")");
    // Up to two more members follow the id. The nested object's own id is "x", which the last
    // assertion doesn't mistake for "ask-1".
    const int extra = *rc::gen::inRange(0, 3);
    for (int i = 0; i < extra; ++i)
        second += *rc::gen::element<std::string>(R"(,"n":1)", R"(,"s":"a"b")", R"(,"o":{"id":"x"})", R"(,"a":[1,{}])");
    second += "}";
    // The cut is drawn as positions in this text. With one space as blank, the offsets into the
    // second object are 0, 1 and 2: its brace, the space and the key's opening quote.
    const std::string line = first + between + second;
    // The last bytes begin anywhere from the second object's brace to its first key.
    const std::size_t from =
        first.size() + between.size() + std::size_t(*rc::gen::inRange<std::size_t>(0, blank.size() + 2));
    // The first bytes end anywhere inside the first object.
    const std::size_t head = std::size_t(*rc::gen::inRange<std::size_t>(1, first.size()));
    // The two ends must not overlap. The ranges already see to it, as head is at most first.size()
    // - 1 and from is at least first.size().
    RC_PRE(head <= from);
    // Both views point into line, which outlives the call. The two arrays differ in length and so
    // in type, hence each is made a span before the choice between them.
    const auto got =
        cut_line_members(std::string_view(line).substr(0, head), std::string_view(line).substr(from),
                         is_claude ? std::span<const MemberPath>(claude) : std::span<const MemberPath>(codex));
    // A result is required even when the first bytes are a lone opening brace, and it must exist
    // before the next line reads from it.
    RC_ASSERT(got.has_value());
    // Only the wrong answer is ruled out; null passes.
    RC_ASSERT((*got)[is_claude ? 1 : 0] != json("ask-1"));
}

}  // namespace
}  // namespace orv::agent::detail
