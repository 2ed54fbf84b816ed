/*
 * Exercises the tool server from the JSON-RPC message down to the readers of single arguments. A
 * call reaches its handler through agent_tool_dispatch, which returns a result, or nullopt when
 * the answer comes later; the waiting call then sits in AgentState's pending list until
 * resume_pending_calls answers or ends it. FakeHost supplies the handler table, the chart history
 * and a clock moved by hand, so time limits pass without sleeping. The other tests check the
 * script guide, the catalogue's schemas, and tables of input and expected value for argument
 * readers and markdown rows.
 */
#include "agent/tools/args.hpp"
#include "agent/tools/bar_tools.hpp"
#include "agent/tools/catalogue.hpp"
#include "agent/tools/dispatch.hpp"
#include "agent/tools/server.hpp"
#include "agent/tools/table_rows.hpp"
#include "agent/tool_result.hpp"

#include "script/runner.hpp"
#include "tests/agent/fake_host.hpp"
#include "tests/script/script_support.hpp"
#include "tests/support/json_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace orv::agent {
namespace {

using nlohmann::json;
using test_support::FakeHost;

// Sends one message with fixed caller values. value() throws when there is no reply, so a test
// using this fails rather than reading an empty one.
json reply(AgentState& s, FakeHost& h, const json& message) {
    return tool_server_reply(store_write_for_tests(), s, h, 1, "k", message).value();
}

TEST(ToolServer, AnswersTheProtocolMethodsAndEverythingElseWithAnEmptyResult) {
    AgentState s;
    FakeHost h;
    // A protocolVersion that is text is echoed, even when empty; a missing one or the number 5
    // falls back to 2025-06-18. An unknown method, a method that is not text and a message that is
    // an array still get a result, an empty object, instead of a protocol error.
    struct Case {
        json message, result;
    } cases[] = {
        {test::json_text(R"({"jsonrpc": "2.0", "id": 1, "method": "initialize"})"),
         test::json_text(
             R"({"capabilities": {"tools": {}}, "protocolVersion": "2025-06-18", "serverInfo": {"name": "orvantis", "version": "0.3.4"}})")},
        {test::json_text(R"({"id": 1, "method": "initialize", "params": {"protocolVersion": ""}})"),
         test::json_text(
             R"({"capabilities": {"tools": {}}, "protocolVersion": "", "serverInfo": {"name": "orvantis", "version": "0.3.4"}})")},
        {test::json_text(R"({"id": 1, "method": "initialize", "params": {"protocolVersion": 5}})"),
         test::json_text(
             R"({"capabilities": {"tools": {}}, "protocolVersion": "2025-06-18", "serverInfo": {"name": "orvantis", "version": "0.3.4"}})")},
        {test::json_text(R"({"id": 1, "method": "tools/lis"})"), json::object()},
        {test::json_text(R"({"id": 1, "method": 3})"), json::object()},
        {json::array({1, 2}), json::object()},
    };
    for (const auto& c : cases) EXPECT_EQ(reply(s, h, c.message)["result"], c.result) << c.message.dump();
    EXPECT_EQ(reply(s, h, test::json_text(R"({"method": "notifications/initialized"})")).dump(),
              R"({"id":null,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(reply(s, h, test::json_text(R"({"id": 7, "method": "nothing"})")).dump(),
              R"({"id":7,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(reply(s, h, test::json_text(R"({"id": 2, "method": "tools/list"})"))["result"]["tools"],
              tool_catalogue());
}

TEST(ToolDispatch, NamesAreExactAndArgumentsOnlyCountAsAnObject) {
    AgentState s;
    FakeHost h;
    // Starts as null, so finding an empty object in it later proves both that the handler ran and
    // that the array [1] was replaced before the call.
    json seen;
    h.table["get_chart"] = [&](core::StoreWrite, AgentState&, const ReplyAddress&, const json& args) -> ToolOutcome {
        seen = args;
        return tool_text_result("chart");
    };
    const ReplyAddress to{1, "k", 1};
    // Names are neither case-folded nor trimmed, and the error repeats the name as sent, trailing
    // space included.
    EXPECT_EQ(agent_tool_dispatch(store_write_for_tests(), s, h, to, "Get_Chart", {}),
              tool_error_result("Orvantis has no tool called Get_Chart."));
    EXPECT_EQ(agent_tool_dispatch(store_write_for_tests(), s, h, to, "get_chart ", {}),
              tool_error_result("Orvantis has no tool called get_chart ."));
    EXPECT_EQ(agent_tool_dispatch(store_write_for_tests(), s, h, to, "", {}),
              tool_error_result("Orvantis has no tool called ."));
    EXPECT_EQ(agent_tool_dispatch(store_write_for_tests(), s, h, to, "get_chart", json::array({1})),
              tool_text_result("chart"));
    EXPECT_EQ(seen, json::object());
    // This test adds no handler for _say, which gives back its text trimmed, or an empty text when
    // the argument is absent.
    EXPECT_EQ(
        agent_tool_dispatch(store_write_for_tests(), s, h, to, "_say", test::json_text(R"({"text": "  done \n"})")),
        tool_text_result("done"));
    EXPECT_EQ(agent_tool_dispatch(store_write_for_tests(), s, h, to, "_say", {}), tool_text_result(""));
    EXPECT_TRUE(agent_tool_dispatch(store_write_for_tests(), s, h, to, "alerts", {})->value("isError", false));
    const auto guide = agent_tool_dispatch(store_write_for_tests(), s, h, to, "scripting_guide", {})
                           ->at("content")[0]["text"]
                           .get<std::string>();
    EXPECT_TRUE(guide.starts_with("# Pine Script\n"));
    EXPECT_NE(guide.find("## On every bar"), std::string::npos);
}

// The guide's headings in order, and its examples run as written: an agent
// copies them.
TEST(ScriptingGuide, HoldsEverySectionAndItsExamplesRun) {
    AgentState s;
    FakeHost h;
    const auto answer = agent_tool_dispatch(store_write_for_tests(), s, h, {1, "k", 1}, "scripting_guide", {});
    ASSERT_TRUE(answer);
    const std::string guide = answer->at("content")[0]["text"].get<std::string>();
    std::vector<std::string> headings;
    std::vector<std::string> blocks;
    // True while inside an indented example. Blank lines leave it true, so the indented lines a
    // and b with an empty line between them give one block of three lines; a non-blank line at the
    // margin ends the block.
    bool in_block = false;
    for (std::size_t pos = 0; pos < guide.size();) {
        const auto nl = guide.find('\n', pos);
        const std::string line = guide.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? guide.size() : nl + 1;
        // Example code is indented by four spaces, so a line of it that begins with a number sign
        // is not taken for a heading.
        if (line.starts_with("#")) headings.push_back(line);
        if (line.starts_with("    ")) {
            if (!in_block) blocks.emplace_back();
            blocks.back() += line.substr(4) + "\n";
            in_block = true;
        } else if (!line.empty()) {
            in_block = false;
        } else if (in_block) {
            blocks.back() += "\n";
        }
    }
    const std::vector<std::string> want = {"# Pine Script",
                                           "# Scripting in Orvantis",
                                           "## Python",
                                           "## How Luau, JavaScript and TypeScript scripts run",
                                           "## The `bar` argument",
                                           "## Declarations (top level only)",
                                           "## On every bar",
                                           "### `ta.*`",
                                           "### `strategy.*` (strategies only)",
                                           "### Colours and symbol info",
                                           "## Examples"};
    EXPECT_EQ(headings, want);
    ASSERT_EQ(blocks.size(), 4u);  // Python, the Luau average, the Luau strategy, the TypeScript counter
    const auto bars = script::test::make_bars(200);
    struct Example {
        std::size_t block;
        int kind;  // 2 Luau, 4 TypeScript
    };
    // Block 0, the Python example, is counted but not run. The indices follow the order of the
    // examples in the guide, so inserting one means changing them and the count above.
    for (const auto& [block, kind] : {Example{1, 2}, Example{2, 2}, Example{3, 4}}) {
        const auto run = script::run_script(kind, blocks[block], "example", bars);
        ASSERT_FALSE(run.error) << blocks[block] << run.error->text();
        ASSERT_EQ(run.plots.size(), bars.size());
        EXPECT_FALSE(std::isnan(run.plots.back().front())) << blocks[block];
        // Block 2 is the strategy: it must have a broker, and at least one trade both opened and
        // closed within the 200 bars.
        if (block == 2) {
            ASSERT_TRUE(run.broker);
            EXPECT_GT(run.broker->closed_trades.size(), 0u);
        }
    }
}

TEST(PendingCalls, AChartHistoryCallWaitsAsksForOlderBarsOnceABarCountAndRunsAgainWithWhatIsThere) {
    AgentState s;
    FakeHost h;
    int runs = 0;
    // Behaves as a tool that needs history: while park_tool_call parks the call it returns
    // nullopt. The rerun carries _waited in its arguments, which tells it from a first call.
    h.table["get_bars"] = [&](core::StoreWrite, AgentState& st, const ReplyAddress& to,
                              const json& args) -> ToolOutcome {
        ++runs;
        if (park_tool_call(st, h, to, 1000, "get_bars", args)) return std::nullopt;
        return tool_text_result(args.contains("_waited") ? "waited" : "now");
    };
    h.history = {true, 5000, 10, false, false};
    EXPECT_EQ(agent_tool_dispatch(store_write_for_tests(), s, h, {1, "k", 1}, "get_bars", {}), std::nullopt);
    ASSERT_EQ(s.pending.size(), 1u);
    // Resuming twice at an unchanged bar count leaves one request in all; the second request comes
    // only once bar_count has changed to 20. Otherwise the host would be asked again at each
    // resume.
    resume_pending_calls(store_write_for_tests(), s, h);
    resume_pending_calls(store_write_for_tests(), s, h);
    EXPECT_EQ(h.older_requests, 1);
    h.history.bar_count = 20;
    resume_pending_calls(store_write_for_tests(), s, h);
    EXPECT_EQ(h.older_requests, 2);
    EXPECT_EQ(s.pending.size(), 1u);
    // 45 s exactly still waits; past it the call runs once more and answers.
    h.clock += std::chrono::seconds(45);
    resume_pending_calls(store_write_for_tests(), s, h);
    EXPECT_EQ(s.pending.size(), 1u);
    h.clock += std::chrono::milliseconds(1);
    resume_pending_calls(store_write_for_tests(), s, h);
    EXPECT_TRUE(s.pending.empty());
    // One run from the dispatch and one past the limit: the resumes in between did not call the
    // handler.
    EXPECT_EQ(runs, 2);
    // With the whole history there, nothing parks.
    h.history.whole_history = true;
    EXPECT_EQ(agent_tool_dispatch(store_write_for_tests(), s, h, {1, "k", 1}, "get_bars", {}), tool_text_result("now"));
}

TEST(PendingCalls, ARerunThatParksAgainLeavesOneWaitAndEveryWaitEndsAtItsLimit) {
    AgentState s;
    FakeHost h;
    // The first run parks on history. The rerun does not, and adds a wait of another kind itself,
    // so pending grows while the resume is working on it; the old entry must go and the new one
    // must stay.
    h.table["drawings"] = [&](core::StoreWrite, AgentState& st, const ReplyAddress& to,
                              const json& args) -> ToolOutcome {
        if (park_tool_call(st, h, to, 1000, "drawings", args)) return std::nullopt;
        st.pending.push_back({to, h.clock,
                              DataWait{std::chrono::seconds(5),
                                       [](core::StoreWrite, bool) -> std::optional<json> { return std::nullopt; }}});
        return std::nullopt;
    };
    h.history = {true, 5000, 10, false, false};
    EXPECT_EQ(agent_tool_dispatch(store_write_for_tests(), s, h, {1, "k", 1}, "drawings", {}), std::nullopt);
    h.history.whole_history = true;
    resume_pending_calls(store_write_for_tests(), s, h);
    ASSERT_EQ(s.pending.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<DataWait>(s.pending[0].kind));
    // The wait never answers, not even at its limit: it is ended all the same.
    h.clock += std::chrono::seconds(6);
    resume_pending_calls(store_write_for_tests(), s, h);
    EXPECT_TRUE(s.pending.empty());
}

TEST(PendingCalls, ADataWaitAnswersWithItsPartialResultAtItsLimit) {
    AgentState s;
    FakeHost h;
    bool asked_after_limit = false;
    // The function is told whether the limit has passed. Before it, nullopt keeps the entry
    // pending; after the five seconds it is called with true and gives what it has, which answers
    // the call and ends the wait.
    s.pending.push_back(
        {{1, "k", 1},
         h.clock,
         DataWait{std::chrono::seconds(5), [&](core::StoreWrite, bool timed_out) -> std::optional<json> {
                      if (!timed_out) return std::nullopt;
                      asked_after_limit = true;
                      return tool_text_result("partial");
                  }}});
    resume_pending_calls(store_write_for_tests(), s, h);
    EXPECT_EQ(s.pending.size(), 1u);
    h.clock += std::chrono::seconds(6);
    resume_pending_calls(store_write_for_tests(), s, h);
    EXPECT_TRUE(asked_after_limit);
    EXPECT_TRUE(s.pending.empty());
}

// The schema shapes the catalogue may use, and nothing else.
bool valid_property(const json& p) {
    static const std::set<std::string> kTypes = {"string", "number", "integer", "boolean", "object", "array"};
    // contains comes before the lookup because operator[] on a const object must not be given a
    // missing key.
    if (!p.is_object() || !p.contains("type") || !kTypes.contains(p["type"].get<std::string>())) return false;
    for (const auto& [key, value] : p.items()) {
        if (key == "description" && !value.is_string()) return false;
        // items is allowed only beside the type array, and must be an object holding type and
        // nothing else, so nested schemas are refused.
        if (key == "items" &&
            !(p["type"] == "array" && value.is_object() && value.size() == 1 && value.contains("type")))
            return false;
        if (key != "type" && key != "description" && key != "items") return false;
    }
    // An array must say what it holds: the type array alone is refused, and with items of type
    // string it passes.
    return p["type"] != "array" || p.contains("items");
}

TEST(ToolCatalogue, HoldsTheTwentyNineToolsWithSchemasThatTakeTheirOwnRequiredArguments) {
    const json cat = tool_catalogue();
    ASSERT_EQ(cat.size(), 29u);
    EXPECT_EQ(cat.front()["name"], "get_chart");
    EXPECT_EQ(cat.back()["name"], "scripting_guide");
    // A set, so two tools of one name would leave it with fewer than 29 entries.
    std::set<std::string> names;
    for (const auto& t : cat) {
        // With the sizes fixed, a tool has just name, description and inputSchema, and a schema
        // just type, properties and required; an added key fails here.
        EXPECT_EQ(t.size(), 3u);
        names.insert(t["name"].get<std::string>());
        const json& schema = t["inputSchema"];
        EXPECT_EQ(schema["type"], "object");
        EXPECT_EQ(schema.size(), 3u);
        for (const auto& [name, prop] : schema["properties"].items())
            EXPECT_TRUE(valid_property(prop)) << t["name"] << "." << name;
        // An example call made of the required arguments only names arguments the schema has.
        for (const auto& r : schema["required"])
            EXPECT_TRUE(schema["properties"].contains(r.get<std::string>())) << t["name"];
        EXPECT_TRUE(is_catalogue_tool(t["name"].get<std::string>()));
    }
    EXPECT_EQ(names.size(), 29u);
    EXPECT_FALSE(is_catalogue_tool("_say"));
    const json codex = codex_dynamic_tools(cat);
    ASSERT_EQ(codex.size(), 29u);
    // One entry is checked in full: the tool's three members with type function added. Input that
    // is not an array gives an empty list.
    EXPECT_EQ(codex[3], (json{{"type", "function"},
                              {"name", cat[3]["name"]},
                              {"description", cat[3]["description"]},
                              {"inputSchema", cat[3]["inputSchema"]}}));
    EXPECT_EQ(codex_dynamic_tools(json::object()), json::array());
}

TEST(ToolArgs, NumbersTimesAndCountsReadOnlyWhatTheySay) {
    // Text is accepted as a number after trimming, so -1e3 between spaces is -1000, but 12x is
    // refused whole, not read as 12. A count must be whole and not negative, and the text true is
    // no flag.
    const json a = test::json_text(
        R"({"n": 2.5, "s": " -1e3 ", "inf": "Infinity", "bad": "12x", "count": 7, "neg": -1, "frac": 1.5, "flag": "true", "t": "  x  "})");
    EXPECT_EQ(arg_f64(a, "n"), 2.5);
    EXPECT_EQ(arg_f64(a, "s"), -1000.0);
    EXPECT_EQ(arg_f64(a, "inf"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(arg_f64(a, "bad"), std::nullopt);
    EXPECT_EQ(arg_count(a, "count"), 7u);
    EXPECT_EQ(arg_count(a, "neg"), std::nullopt);
    EXPECT_EQ(arg_count(a, "frac"), std::nullopt);
    EXPECT_EQ(arg_flag(a, "flag"), std::nullopt);
    EXPECT_EQ(arg_str(a, "t"), "x");
    EXPECT_EQ(arg_str(json::array(), "t"), "");
    // Rounds 2.5 up to 3 and clamps to the unsigned 64-bit range: -4 becomes 0 and 1e30 the
    // largest value.
    EXPECT_EQ(whole_number(2.5), 3u);
    EXPECT_EQ(whole_number(-4), 0u);
    EXPECT_EQ(whole_number(1e30), std::numeric_limits<std::uint64_t>::max());
    // A number is seconds or milliseconds by its size: 1,700,000,000 is multiplied by 1000 and
    // 1,700,000,000,000 is taken as it is. Calendar and clock are checked, so 30 February and hour
    // 25 give nothing.
    struct Case {
        json value;
        std::optional<std::int64_t> ms;
    } times[] = {
        {1'700'000'000, 1'700'000'000'000}, {1'700'000'000'000, 1'700'000'000'000},
        {"2024-03-15", 1'710'460'800'000},  {"2024-03-15T14:00Z", 1'710'460'800'000 + 14 * 3'600'000},
        {"2024-02-30", std::nullopt},       {"2024-03-15T25:00Z", std::nullopt},
        {"yesterday", std::nullopt},        {true, std::nullopt},
    };
    for (const auto& c : times) EXPECT_EQ(parse_tool_time(c.value), c.ms) << c.value.dump();
    EXPECT_EQ(loose_key("Heikin-Ashi "), "heikinashi");
}

TEST(ToolArgs, TimesReadEveryIsoFormAndNothingElse) {
    constexpr std::int64_t kDay = 1'709'251'200'000;  // 2024-03-01T00:00Z
    constexpr std::int64_t kHour = 3'600'000;
    // An offset is subtracted: 14:00-05:00 is 19:00 UTC and 14:00+02:00 is 12:00; no offset means
    // UTC. Fractions may have nine digits and are cut to milliseconds, ten are refused, and second
    // 60 is read as 59. A closed bracket suffix is ignored, an open one refused. The number
    // 100,000,000,000 is still seconds, and 100,000,000,001 is already milliseconds. Huge numbers
    // clamp to the 64-bit ends, NaN gives nothing, and the digits 1709301600 sent as text are no
    // time although the same number is one.
    struct Case {
        json value;
        std::optional<std::int64_t> ms;
    } cases[] = {
        {"2024-03-01T14:00-05:00", kDay + 19 * kHour},
        {"2024-03-01T14:00-0500", kDay + 19 * kHour},
        {"2024-03-01T14:00-05", kDay + 19 * kHour},
        {"2024-03-01 14:00+02:00", kDay + 12 * kHour},
        {"2024-03-01 14:00", kDay + 14 * kHour},
        {"2024-03-01t14:00z", kDay + 14 * kHour},
        {"2024-03-01T14Z", kDay + 14 * kHour},
        {"20240301", kDay},
        {"+002024-03-01", kDay},
        {"20240301T140000Z", kDay + 14 * kHour},
        {"2024-03-01T1400", kDay + 14 * kHour},
        {"2024-03-01T14:00:00.5Z", kDay + 14 * kHour + 500},
        {"2024-03-01T14:00:00,123456789Z", kDay + 14 * kHour + 123},
        {"2024-03-01T14:00:60Z", kDay + 14 * kHour + 59'000},
        {"2024-03-01T14:00Z[Europe/Paris]", kDay + 14 * kHour},
        {"2024-03-01T14:00[u-ca=iso8601]", kDay + 14 * kHour},
        {"  2024-03-01  ", kDay},
        {"2024-02-29", kDay - 86'400'000},
        {"1969-12-31T23:59:59.9995Z", 0},  // sub-millisecond digits go toward zero
        {"2023-02-29", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-03-01T24:00Z", std::nullopt},
        {"2024-03-01T14:00:00.1234567891Z", std::nullopt},
        {"2024-03-01T14:00+24:00", std::nullopt},
        {"2024-03-01T14:00Z[", std::nullopt},
        {"2024-3-1", std::nullopt},
        {"-000000-01-01", std::nullopt},
        {"1709301600", std::nullopt},
        {"14:00", std::nullopt},
        {"March 1, 2024", std::nullopt},
        {"", std::nullopt},
        {1'709'301'600, kDay + 14 * kHour},
        {1'709'301'600'000, kDay + 14 * kHour},
        {100'000'000'000, 100'000'000'000'000},
        {100'000'000'001, 100'000'000'001},
        {1.5, 1500},
        {-1, -1000},
        {1e300, std::numeric_limits<std::int64_t>::max()},
        {-1e300, std::numeric_limits<std::int64_t>::min()},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {nullptr, std::nullopt},
        {test::json_text(R"(["2024-03-01"])"), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_tool_time(c.value), c.ms) << c.value.dump();
    // Years before 0 read and write with a sign and six digits.
    const auto old = parse_tool_time("-000001-06-15T12:00Z");
    ASSERT_TRUE(old);
    EXPECT_EQ(fmt_iso_time_ms(*old), "-000001-06-15T12:00:00Z");
}

TEST(ToolArgs, IsoTimesAreWrittenWithinTheDatedRange) {
    // Trailing zeros of the fraction are dropped, so 500 ms is .5 and 120 ms is .12. -1 is the
    // last millisecond of 1969. Both ends of the range are inclusive: one millisecond beyond
    // either gives an empty text.
    struct Case {
        std::int64_t ms;
        std::string text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1'709'301'600'000, "2024-03-01T14:00:00Z"},
        {1'709'301'600'500, "2024-03-01T14:00:00.5Z"},
        {1'709'301'600'120, "2024-03-01T14:00:00.12Z"},
        {1'709'301'600'123, "2024-03-01T14:00:00.123Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {253'402'207'200'000, "9999-12-30T22:00:00Z"},
        {253'402'207'200'001, ""},
        {-377'705'023'201'000, "-009999-01-02T01:59:59Z"},
        {-377'705'023'201'001, ""},
        {std::numeric_limits<std::int64_t>::max(), ""},
        {std::numeric_limits<std::int64_t>::min(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt_iso_time_ms(c.ms), c.text) << c.ms;
}

TEST(ToolArgs, NumbersInTextsFollowTheDecimalSyntax) {
    // The whole text must be a number. A leading or trailing point is fine, .5 and 5., but a point
    // alone, an exponent without digits, hex, a comma or two signs are not. Too large a number,
    // 1e400, is infinity and too small a one, 1e-400, is 0; neither is refused.
    struct Case {
        std::string text;
        std::optional<double> value;
    } cases[] = {
        {"+2", 2.0},
        {" +2.5e1 ", 25.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"-1e-3", -0.001},
        {"1E3", 1000.0},
        {"INF", std::numeric_limits<double>::infinity()},
        {"-infinity", -std::numeric_limits<double>::infinity()},
        {"1e400", std::numeric_limits<double>::infinity()},
        {"1e-400", 0.0},
        {".", std::nullopt},
        {"", std::nullopt},
        {"0x10", std::nullopt},
        {"1,5", std::nullopt},
        {"1e", std::nullopt},
        {"e5", std::nullopt},
        {"+-2", std::nullopt},
        {"2 3", std::nullopt},
        {"12x", std::nullopt},
        {"++2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(arg_f64({{"v", c.text}}, "v"), c.value) << c.text;
    // NaN is not equal to itself, so it cannot be a row of the table above and is tested with
    // isnan.
    const auto nan = arg_f64(test::json_text(R"({"v": "NaN"})"), "v");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
    EXPECT_EQ(arg_f64(test::json_text(R"({"v": true})"), "v"), std::nullopt);
}

TEST(ToolArgs, TextListsSplitATextAtCommasAndKeepAnArraysTextsAsSent) {
    using List = std::vector<std::string>;
    // A text is split at commas, with its parts trimmed and empty parts dropped. In an array each
    // text is one whole entry, kept with its spaces and even when empty, and entries that are no
    // text, 5 and null, are left out. A number or an object gives an empty list.
    const struct {
        json value;
        List texts;
    } cases[] = {
        {"NSE:MARUTI, NSE:M&M,,", List{"NSE:MARUTI", "NSE:M&M"}},
        {test::json_text(R"(["NSE:MARUTI", " NSE:M&M ", "", 5, null])"), List{"NSE:MARUTI", " NSE:M&M ", ""}},
        {" , ", List{}},
        {7, List{}},
        {json::object(), List{}},
    };
    for (const auto& c : cases) EXPECT_EQ(arg_text_list({{"symbols", c.value}}, "symbols"), c.texts) << c.value.dump();
    EXPECT_EQ(arg_text_list(json::object(), "symbols"), List{});
    EXPECT_EQ(arg_str_raw(test::json_text(R"({"name": "  Nifty  "})"), "name"), "  Nifty  ");
    EXPECT_EQ(arg_str_raw(test::json_text(R"({"name": 3})"), "name"), "");
}

TEST(MarkdownTableRows, CellsBetweenBarsAndNoRowForTheAlignmentLine) {
    using Rows = std::vector<std::vector<std::string>>;
    // An alignment line gives no row, so the second case has six lines and one row. It must hold a
    // dash, and nothing but dashes, colons, spaces and bars: the line with only two colons in its
    // cell stays a row. An empty line is still a row, of one empty cell.
    struct Case {
        std::vector<std::string_view> lines;
        Rows rows;
    } cases[] = {
        // The same row with and without its outer bars.
        {{"| a | b |", "a | b"}, {{"a", "b"}, {"a", "b"}}},
        // An alignment line, with or without spaces, or with a cell left empty between its bars.
        {{"| a |", "|---|:-:|", "| - | : |", "|---||---|", "---", "--- | ---"}, {{"a"}}},
        // A tab is no alignment character: the line is an ordinary row.
        {{"|\t---\t|\t:-:\t|"}, {{"---", ":-:"}}},
        // Adjacent bars give an empty cell.
        {{"a||b"}, {{"a", "", "b"}}},
        {{"|", "||", "| |", ""}, {{""}, {""}, {""}, {""}}},
        // Bars without dashes are no alignment line.
        {{"| :: |"}, {{"::"}}},
        // A bar written as "\|" and a bar inside a code span stay in their cell.
        {{"| a \\| b | `x|y` | c |"}, {{"a | b", "`x|y`", "c"}}},
        {{"| ends in \\|"}, {{"ends in |"}}},
        // A lone backtick opens no span.
        {{"| it`s | b |"}, {{"it`s", "b"}}},
        // White space of any script is trimmed.
        {{"|\u00a0a\u2003|\u3000b |"}, {{"a", "b"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(markdown_table_rows(c.lines), c.rows) << (c.lines.empty() ? "" : c.lines[0]);
    }
}

}  // namespace
}  // namespace orv::agent
