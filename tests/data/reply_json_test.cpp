/*
 * Holds the reply readers to the nlohmann library's own results. Whole-tree parsing and plain
 * checking must agree with it on values and error messages, a memory budget turns large trees
 * away, and stream messages that fail come back as a discarded value. The element walker is tested
 * apart: it hands over the members of one list, found by its path, through a callback that
 * collects them.
 */
#include "data/reply_json.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"

#include <string>
#include <utility>
#include <vector>

namespace orv::data {
namespace {

using nlohmann::json;

// The expected messages are taken from the library at run time instead of being written out here.
// A text that parses gives an empty string.
std::string library_error(std::string_view text) {
    try {
        const json parsed = json::parse(text);
        (void)parsed;
    } catch (const json::exception& e) {
        return e.what();
    }
    return "";
}

// The first text repeats the key "a": the library keeps the last value, so the array is replaced
// by 2 and the reader must do the same.
TEST(ReplyJson, TreesAsTheLibraryBuildsThem) {
    const char* texts[] = {
        R"({"a":[1,-2,3.5,"x",true,null,{"b":{}}],"c":"a text longer than fifteen","a":2})",
        R"([[],[[]],{"k":[{"l":1}]}])",
        "17",
        R"("s")",
    };
    for (const char* t : texts) {
        auto got = parse_reply_json(t);
        ASSERT_TRUE(got) << t << ": " << got.error();
        EXPECT_EQ(*got, json::parse(t)) << t;
    }
}

TEST(ReplyJson, MalformedRepliesGiveTheReadersMessage) {
    for (const char* t : {"", "<html>", R"({"a":)", "[1,]", "{} x"}) {
        auto tree = parse_reply_json(t);
        ASSERT_FALSE(tree) << t;
        EXPECT_EQ(tree.error(), library_error(t));
        auto checked = check_reply_json(t);
        ASSERT_FALSE(checked) << t;
        EXPECT_EQ(checked.error(), library_error(t));
    }
    EXPECT_TRUE(check_reply_json(R"({"a":[1,{"b":null}]})"));
}

TEST(ReplyJson, ATreeOverItsBudgetIsRefused) {
    std::string many = "[";
    // Makes 30,001 bytes of text: 2 for the first object, 9,999 times 3 for the others and 2
    // brackets. The budget of 100,000 is over three times that and still too small, so it limits
    // the tree's size, not the text's.
    for (int i = 0; i < 10'000; ++i) many += i ? ",{}" : "{}";
    many += "]";
    struct Case {
        std::size_t budget;
        bool fits;
    } cases[] = {{1'000'000, true}, {100'000, false}, {0, false}};
    for (const auto& c : cases) {
        auto got = parse_reply_json(many, c.budget);
        EXPECT_EQ(got.has_value(), c.fits) << c.budget;
        if (!c.fits) {
            EXPECT_EQ(got.error(), kReplyTooLarge);
        }
    }
    // The default budget holds the usual several times the reply.
    EXPECT_TRUE(parse_reply_json(many));
}

// `[{},{},...]` of about `bytes` bytes: a tree of some 28 times its text.
std::string empty_objects(std::size_t bytes) {
    std::string text = "[{}";
    // The loop can pass the limit by two bytes and the bracket adds one, so bytes + 4 is enough:
    // for 4 bytes the text grows from 3 to 6 and ends at 7.
    text.reserve(bytes + 4);
    while (text.size() < bytes) text += ",{}";
    return text + "]";
}

// The last text is valid JSON, so only the default budget can turn it away. Callers get the same
// discarded value for bad syntax and for excess size, with no message to tell them apart.
TEST(ReplyJson, AStreamMessageThatDoesntReadOrFitIsDiscarded) {
    struct Case {
        const char* name;
        std::string text;
        bool object;
    };
    const Case cases[] = {
        {"an object", R"({"k":{"t":1}})", true},
        {"malformed", R"({"k":)", false},
        {"empty objects beyond the budget", empty_objects(4u * 1024 * 1024), false},
    };
    for (const Case& c : cases) {
        const json v = reply_json_or_discarded(c.text);
        EXPECT_EQ(v.is_object(), c.object) << c.name;
        EXPECT_EQ(v.is_discarded(), !c.object) << c.name;
    }
}

struct Seen {
    std::vector<std::pair<std::string, json>> elements;
    std::function<void(std::string_view, json&&)> take() {
        // The callback holds a pointer to this object, which must outlive the walk. The key is
        // copied into a string, as a string_view doesn't own its text.
        return [this](std::string_view k, json&& e) { elements.emplace_back(std::string(k), std::move(e)); };
    }
};

TEST(ReplyJson, ElementsOfTheListAtThePath) {
    const std::string reply =
        R"({"code":"0","result":{"skip":[9],"list":[{"s":"A","f":[{"t":1}]},2,"x",[3,[4]],null],"n":1},)"
        R"("pairs":{"P2":{"w":"B/C"},"P1":5},"top":[1]})";
    struct Case {
        const char* name;
        std::initializer_list<std::string_view> path;
        ListShape shape;
        // A path that leads nowhere or to another shape is no error: the call succeeds with false
        // and hands over no elements. Only text that can't be read gives an error.
        bool found;
        std::vector<std::pair<std::string, json>> want;
    };
    // Array elements come with an empty key. Object members keep the order of the reply, P2 before
    // P1, where a library object would sort them.
    const Case cases[] = {
        {"nested array",
         {"result", "list"},
         ListShape::Array,
         true,
         {{"", json::parse(R"({"s":"A","f":[{"t":1}]})")},
          {"", 2},
          {"", "x"},
          {"", json::parse("[3,[4]]")},
          {"", nullptr}}},
        {"object values with keys, in reply order",
         {"pairs"},
         ListShape::Object,
         true,
         {{"P2", json::parse(R"({"w":"B/C"})")}, {"P1", 5}}},
        {"an array one level down", {"top"}, ListShape::Array, true, {{"", 1}}},
        {"the top value",
         {},
         ListShape::Object,
         true,
         {{"code", "0"},
          {"result", json::parse(reply)["result"]},
          {"pairs", json::parse(reply)["pairs"]},
          {"top", json::parse("[1]")}}},
        {"missing member", {"result", "none"}, ListShape::Array, false, {}},
        {"wrong shape", {"pairs"}, ListShape::Array, false, {}},
        {"a scalar on the path", {"code", "x"}, ListShape::Array, false, {}},
        {"the same name at another place", {"list"}, ListShape::Array, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        auto found = for_each_reply_element(reply, c.path, c.shape, seen.take());
        ASSERT_TRUE(found) << found.error();
        EXPECT_EQ(*found, c.found);
        EXPECT_EQ(seen.elements, c.want);
    }
}

TEST(ReplyJson, TopLevelArrayAndMalformedList) {
    Seen seen;
    auto found = for_each_reply_element(R"([{"a":1},{}])", {}, ListShape::Array, seen.take());
    ASSERT_TRUE(found && *found);
    ASSERT_EQ(seen.elements.size(), 2u);
    EXPECT_EQ(seen.elements[1].second, json::object());

    // The text breaks off after one complete element, and the result must still be the library's
    // error. The temporary Seen lives to the end of the full expression, so the callback stays
    // valid during the call.
    auto bad = for_each_reply_element(R"({"data":[{"a":1},)", {"data"}, ListShape::Array, Seen().take());
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), library_error(R"({"data":[{"a":1},)"));
}

}  // namespace
}  // namespace orv::data
