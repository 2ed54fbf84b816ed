// The script host's shared rules: value texts, colours, the gate, the
// declaration and inputs, error lines.
#include <gtest/gtest.h>

#include <cmath>

#include "script/color.hpp"
#include "script/engine.hpp"
#include "script/host.hpp"
#include "script/host_ta.hpp"
#include "script/runner.hpp"

namespace orv::script {
namespace {

// Calls the script host's functions directly, without running a script, and pins their exact
// results and error texts. Most calls go through host_call with a HostCell, whose phase decides
// what is allowed: declarations and inputs at the top level, prices and plots on a bar, nothing
// once idle. Calls within a test share that cell or a HostState, so the indexes and generated
// names checked later depend on the order of the calls before them.
TEST(ScriptHost, ValueTexts) {
    const std::pair<ScriptValue, const char*> cases[] = {
        {ScriptValue(3.0), "3"},
        {ScriptValue(1.5), "1.5"},
        {ScriptValue(0.1 + 0.2), "0.3"},
        {ScriptValue(1e-9), "0"},
        {ScriptValue(1.0 / 3.0), "0.33333333"},
        {ScriptValue(2.5e15), "2500000000000000"},
        {ScriptValue(std::nan("")), "NaN"},
        {ScriptValue(), "nil"},
        {ScriptValue(ScriptList{1.0, true, "a"}), "[1, true, a]"},
        {ScriptValue(ScriptMap{{"a", 1.0}, {"b", ScriptValue()}}), "{a: 1, b: nil}"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(script_value_text(v), text);
}

// Colours are packed as red, green, blue and alpha, with a missing alpha read as FF. Hex digits
// may be in either case and outer spaces are dropped, but names match in lower case only.
TEST(ScriptHost, Colours) {
    EXPECT_EQ(parse_script_color(" #2962ff "), 0x2962FFFFu);
    EXPECT_EQ(parse_script_color("#2962FF80"), 0x2962FF80u);
    EXPECT_FALSE(parse_script_color("#2962F"));
    EXPECT_FALSE(parse_script_color("#2962FFF"));
    EXPECT_FALSE(parse_script_color("#GG0000"));
    EXPECT_EQ(parse_script_color("red"), 0xFF5252FFu);
    EXPECT_FALSE(parse_script_color("Red"));
    EXPECT_FALSE(parse_script_color(""));
    // The second argument is transparency in percent, held to 0 to 100: 80 leaves a fifth of 255,
    // which is 51 or 33 in hex. Without it the result is opaque, even when the given colour had an
    // alpha of 00.
    const std::pair<ScriptList, const char*> news[] = {{{"#2962FF", 80.0}, "#2962FF33"},
                                                       {{"#2962FF00"}, "#2962FFFF"},
                                                       {{"#2962FF", 150.0}, "#2962FF00"},
                                                       {{"#2962FF", -20.0}, "#2962FFFF"}};
    for (const auto& [args, want] : news) EXPECT_EQ(color_function("new", args)->as_string(), want);
    EXPECT_EQ(color_function("new", {5.0}).error(), "color.new needs a colour like \"#2962FF\" or color.blue.");
    // Channels are held to 0 to 255 and lose their fraction: 127.9 gives 7F, where rounding would
    // give 80.
    EXPECT_EQ(color_function("rgb", {300.0, -5.0, 127.9})->as_string(), "#FF007FFF");
    EXPECT_EQ(color_function("rgb", {1.0, 2.0, 3.0, 100.0})->as_string(), "#01020300");
    EXPECT_EQ(color_function("mix", {}).error(), "color.mix doesn't exist.");
}

TEST(ScriptHost, ErrorLines) {
    EXPECT_EQ(error_line_from_message("a.luau:12: boom", "a.luau"), 12u);
    // The first mention of the chunk name has no number after it, so the search must go on to the
    // second.
    EXPECT_EQ(error_line_from_message("x a.luau:y a.luau:7:", "a.luau"), 7u);
    EXPECT_EQ(error_line_from_message("a.luau:99999999999999999999999: x", "a.luau"), 0u);
    EXPECT_EQ(error_line_from_message("nothing", "a.luau"), 0u);
    EXPECT_EQ((ScriptError{"boom", 12}).text(), "Line 12: boom");
    EXPECT_EQ((ScriptError{"boom", 0}).text(), "boom");
}

TEST(ScriptHost, MakersByKind) {
    EXPECT_EQ(script_engine_maker(4)->language(), "ts");
    EXPECT_EQ(script_engine_maker(3)->language(), "js");
    EXPECT_EQ(script_engine_maker(2)->language(), "luau");
    EXPECT_EQ(script_engine_maker(0)->language(), "luau");
}

// Gives a braced list the type ScriptMap, so that options written inside a list of arguments
// arrive as a map and not as a nested list.
ScriptMap opts(ScriptMap m) { return m; }

TEST(ScriptHost, TopLevelDeclarationsAndInputs) {
    HostCell cell(ScriptMap{{"n", 50.0}});
    EXPECT_TRUE(host_call(
        cell, "strategy",
        {"S",
         opts({{"overlay", 0.0}, {"initial_capital", 10000.0}, {"margin_long", std::nan("")}, {"foo", ScriptMap{}}})}));
    EXPECT_EQ(host_call(cell, "indicator", {"I"}).error(),
              "indicator() or strategy() can only be called once, at the top.");
    EXPECT_EQ(host_call(cell, "input.int", {"Length", 20.0})->as_number(), 20.0);
    // The same title again is a separate input: its key becomes length_2, so the two can hold
    // different values.
    EXPECT_EQ(host_call(cell, "input.int", {"Length", 20.0})->as_number(), 20.0);
    // The value stored under the key n replaces the default of 5, and it is returned as it stands
    // although it exceeds the max of 10.
    EXPECT_EQ(host_call(cell, "input.int", {"N", 5.0, opts({{"max", 10.0}})})->as_number(), 50.0);
    // A default that is not among the options gives way to the first option.
    EXPECT_EQ(host_call(cell, "input.string", {"Mode", "x", opts({{"options", ScriptList{"a", "b"}}})})->as_string(),
              "a");
    EXPECT_EQ(host_call(cell, "input.color", {"C", "nope"})->as_string(), "#2962FFFF");
    EXPECT_TRUE(host_call(cell, "input.float", {"RSI (14)"}));
    EXPECT_EQ(host_call(cell, "input.text", {"T"}).error(),
              "input.text doesn't exist; use input.int, float, bool, string, source or color.");
    EXPECT_EQ(host_call(cell, "log", {"x"}).error(),
              "log() can't be called at the top of the script; call it inside on_bar.");
    // Half of 255 is 127.5, and the alpha rounds up to 80 in hex, unlike the channels of
    // color.rgb.
    EXPECT_EQ(host_call(cell, "color.new", {"red", 50.0})->as_string(), "#FF525280");
    EXPECT_TRUE(host_call(cell, "hline", {0.0}));
    // The lock is held to the end of the test because d refers into the phase, and replacing the
    // phase would leave it dangling.
    auto lock = cell.lock();
    const auto& d = std::get<PhaseTopLevel>(cell.phase()).declaration;
    EXPECT_TRUE(d.strategy);
    EXPECT_TRUE(d.overlay);  // a number 0 is not the bool false
    EXPECT_EQ(d.inputs[0].key, "length");
    EXPECT_EQ(d.inputs[1].key, "length_2");
    EXPECT_EQ(d.inputs[5].key, "rsi__14");
    EXPECT_EQ(d.inputs[5].min, -1e15);
    EXPECT_EQ(d.levels[0].title, "Level");
    EXPECT_TRUE(std::isnan(d.levels[0].price));
    EXPECT_EQ(d.levels[0].color, 0x787B86FFu);
    ASSERT_TRUE(d.strategy_options.find("margin_long"));
    // A NaN option is kept as null, while an option whose value is a map is left out.
    EXPECT_TRUE(d.strategy_options.find("margin_long")->is_null());
    EXPECT_FALSE(d.strategy_options.find("foo"));
}

TEST(ScriptHost, BarPhaseBuiltins) {
    HostCell cell;
    HostState st = host_state_new({}, std::nullopt, {});
    st.collecting_plots = true;
    for (int i = 0; i < 3; ++i) st.bars.push_back({i, 1, 2, 0, double(i), 5});
    {
        auto lock = cell.lock();
        // The phase keeps a plain pointer to st, so st must outlive every call made in this phase.
        cell.phase() = PhaseBar{&st};
    }
    EXPECT_EQ(host_call(cell, "input.int", {"x"}).error(),
              "input.int() goes at the top of the script, not inside on_bar.");
    // The argument is how many bars to look back: true counts as 1, a negative number as 0, and 3
    // is past the oldest of three bars, which gives NaN.
    EXPECT_EQ(host_call(cell, "close", {true})->as_number(), 1.0);
    EXPECT_EQ(host_call(cell, "close", {-3.0})->as_number(), 2.0);
    EXPECT_TRUE(std::isnan(host_call(cell, "close", {3.0})->as_number()));
    EXPECT_TRUE(host_call(cell, "na", {})->as_bool());
    EXPECT_TRUE(host_call(cell, "na", {"x"})->as_bool());
    EXPECT_FALSE(host_call(cell, "na", {false})->as_bool());
    EXPECT_EQ(host_call(cell, "nz", {std::nan(""), 5.0})->as_number(), 5.0);
    // false is not missing, so nz turns it into 0 and doesn't use the replacement.
    EXPECT_EQ(host_call(cell, "nz", {false, 5.0})->as_number(), 0.0);
    EXPECT_EQ(host_call(cell, "nz", {"a", "b"})->as_number(), 0.0);
    EXPECT_EQ(host_call(cell, "foo", {}).error(), "foo() doesn't exist.");
    EXPECT_EQ(host_call(cell, "ta.foo", {}).error(), "ta.foo doesn't exist.");
    EXPECT_TRUE(host_call(cell, "plot", {1.0, "T", opts({{"style", "hist"}, {"linewidth", 9.0}})}));
    // An infinite value is stored as NaN, and a plot without a title is named after its place.
    EXPECT_TRUE(host_call(cell, "plot", {1.0 / 0.0}));
    EXPECT_EQ(st.plots[0].style, 3);
    EXPECT_EQ(st.plots[0].width, 4);
    EXPECT_EQ(st.plots[1].title, "Plot 2");
    EXPECT_EQ(st.plots[1].color, 0xFF6D00FFu);
    EXPECT_TRUE(std::isnan(st.plot_values[1]));
    EXPECT_TRUE(st.log_lines.empty());
    st.collecting_plots = false;
    for (int i = 0; i < 201; ++i) host_call(cell, "log", {double(i)});
    EXPECT_EQ(st.log_lines.size(), 151u);
    EXPECT_EQ(host_call(cell, "strategy.position_size", {}).error(),
              "strategy.* needs strategy(…) instead of indicator(…) at the top.");
    {
        auto lock = cell.lock();
        cell.phase() = PhaseIdle{};
    }
    EXPECT_EQ(host_call(cell, "na", {}).error(), "The script called a function after it finished.");
}

TEST(ScriptHost, TaSitesFollowTheCallOrder) {
    HostState st = host_state_new({}, std::nullopt, {});
    st.bars.push_back({0, 1, 2, 0, 1, 5});
    const double a[5] = {1, 14, NAN, NAN, NAN};
    EXPECT_EQ(host_ta(st, 0, a).kind, TaResult::Kind::Number);
    // Setting both counters to zero begins a new pass, so the next call meets the first site
    // again.
    st.ta_calls = st.ta_unkeyed = 0;
    const double b[5] = {1, 20, NAN, NAN, NAN};
    EXPECT_EQ(host_ta(st, 0, b).kind, TaResult::Kind::Number);  // a new length rebuilds the state
    EXPECT_EQ(st.ta_sites[0].p1, 20);
    st.ta_calls = st.ta_unkeyed = 0;
    // The first site belongs to function 0, so calling function 1 in its place is an error.
    auto r = host_ta(st, 1, b);
    EXPECT_EQ(r.kind, TaResult::Kind::Error);
    const double none[5] = {NAN, NAN, NAN, NAN, NAN};
    EXPECT_EQ(host_ta(st, 15, none).error, "ta.rsi needs a length of at least 1.");
    st.ta_calls = st.ta_unkeyed = 0;
    st.ta_sites.clear();
    const double prev[5] = {7, -1, NAN, NAN, NAN};
    EXPECT_EQ(host_ta(st, 31, prev).error, "ta.prev needs a length of at least 1.");
}

}  // namespace
}  // namespace orv::script
