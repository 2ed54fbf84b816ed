// Alerts without a window: the stored documents, the trigger test with every
// comparison and repeat rule, the watched values from a bar series, firing
// (message, log row, counters, delivery job) and the store.
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "engine/alerts/alert_doc.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "engine/alerts/alert_series.hpp"
#include "engine/alerts/alert_trigger.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include "series/display_text.hpp"
#include "tests/support/store_write.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <span>

namespace orv::engine {
namespace {

// NaN compares unequal to everything, itself included, so a check on a field that may hold it
// needs an equality that knows about NaN, or a comparison of the written text instead.
constexpr double kAlertNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kAlertInf = std::numeric_limits<double>::infinity();

// Each row is a whole document and whether read_alert takes it. A key left out at the top level
// gets its default, so {} reads, but inside a condition a missing value makes the whole document
// fail. Failure is all or nothing: one bad field refuses the alert instead of dropping that field.
TEST(AlertDoc, DocumentsThatReadAndThatDoNot) {
    struct Case {
        std::string_view json;
        bool reads;
    };
    // Edges worth knowing: Price reads as an object in any key order or as an array in op, value
    // order, while Line's six-value array is refused though the object with the same six values
    // reads. fired is an unsigned 32-bit count, so 4294967296 is one too many. created must be
    // written as an integer, so 1.7e12 fails although its value is whole. A repeated key fails,
    // and after the closing brace only white space may follow.
    const Case cases[] = {
        {R"({})", true},
        {R"({"condition":{"Price":{"value":101.5,"op":"GreaterThan"}}})", true},
        {R"({"condition":{"Price":["GreaterThan",101.5]}})", true},
        {R"({"condition":{"Line":{"op":"Crossing","t1":1,"p1":2,"t2":3,"p2":4,"extend":false}}})", true},
        {R"({"condition":{"Line":["Crossing",1,2,3,4,false]}})", false},
        {R"({"condition":{"Plot":{"uid":3,"study":"RSI","plot":0,"title":"RSI","op":"CrossingDown"}}})", true},
        {R"({"condition":{"Script":{"uid":3,"study":"S"}}})", true},
        {R"({"condition":{"Price":{"op":"GreaterThan"}}})", false},
        {R"({"condition":"Price"})", false},
        {R"({"condition":{"Price":{"op":"GreaterThan","value":1},"x":1}})", false},
        {R"({"freq":"Every time"})", false},
        {R"({"condition":{"Price":{"op":"crossing","value":1}}})", false},
        {R"({"condition":{"Price":{"op":{"LessThan":null},"value":1}}})", true},
        {R"({"color":"red"})", true},
        {R"({"fired":-1})", false},
        {R"({"fired":4294967296})", false},
        {R"({"created":1.7e12})", false},
        {R"({"name":"a","name":"b"})", false},
        {R"({"study_spec":{"id":"rsi","inputs":null}})", true},
        {R"({"fired_on":{"bar":60000,"a":101.5,"b":100}})", true},
        {R"({"fired_on":{"bar":60000,"a":null,"b":null}})", true},
        {R"({"fired_on":null})", true},
        {R"({"fired_on":{"a":101.5,"b":100}})", false},
        {R"({"fired_on":{"bar":1.5,"a":1,"b":1}})", false},
        {R"({"fired_on":60000})", false},
        {"{}\n", true},
        {"{} x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(read_alert(c.json).has_value(), c.reads) << c.json;

    // An empty document shows every default at once. A change to one of these changes what stored
    // alerts that leave the key out mean when they are next loaded.
    const Alert defaults = *read_alert("{}");
    EXPECT_EQ(defaults.tf, "1m");
    EXPECT_TRUE(std::holds_alternative<condition::Price>(defaults.condition));
    EXPECT_EQ(defaults.freq, AlertFreq::Once);
    EXPECT_TRUE(defaults.active && defaults.notify && defaults.sound);
}

TEST(AlertDoc, WrittenFormRoundTripsAndNaNLevelsOfPlotsReadAsAbsent) {
    Alert a;
    a.id = 7;
    a.name = "AAPL";
    a.symbol = "NASDAQ:AAPL";
    a.condition = condition::Price{AlertOp::GreaterThan, 190.25};
    a.freq = AlertFreq::OncePerBar;
    const std::string json = alert_json(a);
    // Only the start and the end of the text are compared, so fields between expires and fired may
    // change without touching this test, while the order of the leading and closing keys is fixed
    // here.
    EXPECT_TRUE(json.starts_with(
        R"({"id":7,"name":"AAPL","symbol":"NASDAQ:AAPL","tf":"1m","condition":{"Price":{"op":"GreaterThan","value":190.25}},"freq":"OncePerBar","expires":null,)"))
        << json;
    // Before the first firing the text ends at study_spec: the fired_on key is left out
    // altogether, not written as null, though a null there also reads.
    EXPECT_TRUE(json.ends_with(R"("fired":0,"last_fired":null,"sym":null,"study_spec":null})")) << json;
    EXPECT_EQ(*read_alert(json), a);
    // What a firing fired for comes last, and only once it fired; a value
    // that is not a number is written null and reads back as NaN.
    a.fired_on = FiredOn{60'000, 190.5, kAlertNaN};
    const std::string fired = alert_json(a);
    EXPECT_TRUE(fired.ends_with(R"("study_spec":null,"fired_on":{"bar":60000,"a":190.5,"b":null}})")) << fired;
    // The pair in fired_on holds a NaN here, so this comparison holds only because equality of the
    // stored firing counts two NaNs as the same. With plain double comparison an alert that fired
    // on a missing value would differ from its own stored copy.
    EXPECT_EQ(*read_alert(fired), a);

    // The whole alert cannot be compared after this round trip: the NaN level is written null and
    // comes back as no level, which is a different condition. Only the level is looked at for that
    // reason.
    a.condition = condition::Plot{3, "RSI", 0, "RSI 14", AlertOp::CrossingUp, kAlertNaN};
    const auto back = read_alert(alert_json(a));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<condition::Plot>(back->condition).value, std::nullopt);

    // A plot's level is a number or null, and null reads as no level.
    struct Level {
        std::optional<double> value;
        const char* written;
    };
    // JSON has no NaN or infinity, so all three of those levels share the written form of an
    // absent one. 70.5 is the only row whose level survives the trip; the other four come back as
    // nullopt.
    for (const Level& c :
         {Level{70.5, R"("value":70.5)"}, Level{std::nullopt, R"("value":null)"}, Level{kAlertNaN, R"("value":null)"},
          Level{kAlertInf, R"("value":null)"}, Level{-kAlertInf, R"("value":null)"}}) {
        SCOPED_TRACE(c.written);
        a.condition = condition::Plot{3, "RSI", 0, "RSI 14", AlertOp::CrossingUp, c.value};
        const std::string text = alert_json(a);
        EXPECT_NE(text.find(c.written), std::string::npos) << text;
        const auto read = read_alert(text);
        ASSERT_TRUE(read);
        const auto level = std::get<condition::Plot>(read->condition).value;
        if (c.value && std::isfinite(*c.value)) EXPECT_EQ(level, c.value);
        else EXPECT_EQ(level, std::nullopt);
    }

    // The braces in the message stay as they are: writing a firing does not fill in placeholders.
    // With no deliveries given, the key is left out, so the text ends at message.
    const Fired f{7, "AAPL", "NASDAQ:AAPL", 100, "{{ticker}}"};
    EXPECT_EQ(fired_json(f),
              R"({"alert_id":7,"name":"AAPL","symbol":"NASDAQ:AAPL","time":100,"message":"{{ticker}}"})");
    // The array form gives the five values in the order of the object's keys. Unlike an alert, a
    // firing has no default for message, and its time has to be written as an integer.
    EXPECT_EQ(*read_fired(R"([7,"AAPL","NASDAQ:AAPL",100,"AAPL"])"), (Fired{7, "AAPL", "NASDAQ:AAPL", 100, "AAPL"}));
    EXPECT_FALSE(read_fired(R"({"alert_id":7,"name":"A","symbol":"S","time":1})"));
    EXPECT_FALSE(read_fired(R"({"alert_id":7,"name":"A","symbol":"S","time":1.7e12,"message":""})"));
}

// A firing keeps how each way of its delivery went; a record from before
// outcomes were kept reads with none, and one that names more ways than a
// firing has does not read.
TEST(AlertDoc, AFiringKeepsHowEachWayOfItsDeliveryWent) {
    Fired f{7, "AAPL", "NASDAQ:AAPL", 100, "up"};
    f.deliveries = {{"desktop notification", DeliveryState::Delivered, ""},
                    {"webhook to hooks.example", DeliveryState::Refused, "the server answered with status 500: boom"},
                    {"telegram", DeliveryState::NotMade, "no bot token in the keychain"},
                    {"email to smtp.example", DeliveryState::Sending, ""}};
    const std::string json = fired_json(f);
    EXPECT_TRUE(json.ends_with(
        R"("deliveries":[{"channel":"desktop notification","state":"Delivered","words":""},{"channel":"webhook to hooks.example","state":"Refused","words":"the server answered with status 500: boom"},{"channel":"telegram","state":"NotMade","words":"no bot token in the keychain"},{"channel":"email to smtp.example","state":"Sending","words":""}]})"))
        << json;
    const auto back = read_fired(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, f);
    const auto old = read_fired(R"({"alert_id":7,"name":"A","symbol":"S","time":1,"message":"m"})");
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->deliveries.empty());
    std::string many = R"({"alert_id":7,"name":"A","symbol":"S","time":1,"message":"m","deliveries":[)";
    // The loop runs up to and including kMaxDeliveries, which makes a list one longer than the
    // limit. The comma goes before every entry but the first, so the text stays valid JSON and is
    // not refused for its syntax.
    for (std::size_t i = 0; i <= kMaxDeliveries; ++i)
        many += std::string(i ? "," : "") + R"({"channel":"x","state":"Delivered"})";
    EXPECT_FALSE(read_fired(many + "]}"));
    // A state name that is not known refuses the whole record; the way is not skipped or given
    // some other state.
    EXPECT_FALSE(read_fired(
        R"({"alert_id":7,"name":"A","symbol":"S","time":1,"message":"m","deliveries":[{"channel":"x","state":"Lost"}]})"));
}

// A firing as a later load reads it: its ways still under way were not
// told by the process that sent them (here none delivers).
Fired as_reloaded(Fired f) {
    // The firing is taken by value, so the caller's copy keeps its Sending states. Outcomes
    // already decided, such as Refused with the server's answer, pass through unchanged; only
    // Sending turns into NotMade with the words for a lost outcome.
    for (DeliveryOutcome& d : f.deliveries)
        if (d.state == DeliveryState::Sending)
            d = {d.channel, DeliveryState::NotMade, std::string(kDeliveryOutcomeLost)};
    return f;
}

// The level is 100 throughout, so a watched value of 101 is above it and 99 below. The id is 1,
// which a save would take for an existing alert; tests that store the alert set it to 0 first to
// be given a new one.
Alert alert_with(AlertOp op, AlertFreq freq) {
    Alert a;
    a.id = 1;
    a.condition = condition::Price{op, 100.0};
    a.freq = freq;
    return a;
}

// One tick: the watched value, the bar's open time and the wall clock.
struct Tick {
    double a;
    std::int64_t bar;
    std::int64_t now;
};

// One AlertState lives through all the ticks, and the result has one character for each tick. The
// alert itself is const and gets no firing written back, so whatever stops a second firing here
// comes from the state, not from stored fields.
std::string fires(AlertOp op, AlertFreq freq, std::span<const Tick> ticks) {
    const Alert alert = alert_with(op, freq);
    AlertState state;
    std::string out;
    for (const Tick& t : ticks) out += alert_trigger_test(state, alert, t.a, 100.0, t.now, t.bar) ? '1' : '0';
    return out;
}

// A crossing compares the last pair with this one, and a touch counts as being on either side
// before the move: 100 then 100.5 crosses up, 100 then 99.5 crosses down, but 99 then 100 is no
// crossing because the new value must be strictly past the level. A NaN becomes the last pair too,
// so in 99, NaN, 101 the last tick has nothing to compare with and the cross is lost.
TEST(AlertTrigger, EveryComparisonAndRepeatRule) {
    using enum AlertOp;
    using enum AlertFreq;
    struct Case {
        std::string_view what;
        AlertOp op;
        AlertFreq freq;
        std::vector<Tick> ticks;
        std::string fired;
    };
    // For bar close, the tick that brings a later bar judges the last value of the bar before it.
    // With 101 and 99 in bar 0, 105 and 106 in bar 60, then 101 in bar 120, the third tick judges
    // 99 and stays quiet, and the fifth judges 106 and fires, giving 00001. A crossing at bar
    // close also needs the close before that one, so its first possible firing is at the second
    // close.
    const std::vector<Case> cases = {
        {"first test of a crossing only records", Crossing, EveryTime, {{101, 0, 0}}, "0"},
        {"greater than fires on the first test", GreaterThan, Once, {{101, 0, 0}}, "1"},
        {"equal is not greater than", GreaterThan, Once, {{100, 0, 0}}, "0"},
        {"equal is not less than", LessThan, Once, {{100, 0, 0}}, "0"},
        {"touch then below is a cross down", CrossingDown, EveryTime, {{100, 0, 0}, {99.5, 0, 2000}}, "01"},
        {"every time waits a second from its own firing",
         GreaterThan,
         EveryTime,
         {{101, 0, 5000}, {102, 0, 5500}, {103, 0, 6000}},
         "101"},
        {"bar close: the first closed bar is no crossing",
         CrossingUp,
         OncePerBarClose,
         {{101, 0, 0}, {101, 60, 1}},
         "00"},
        {"coming down to the level is not across", Crossing, EveryTime, {{101, 0, 0}, {100, 0, 2000}}, "00"},
        {"touch then across is a cross up", CrossingUp, EveryTime, {{100, 0, 0}, {100.5, 0, 2000}}, "01"},
        {"touch then across is no cross down", CrossingDown, EveryTime, {{100, 0, 0}, {100.5, 0, 2000}}, "00"},
        {"reaching the level is not across", Crossing, EveryTime, {{99, 0, 0}, {100, 0, 2000}}, "00"},
        {"crossing either way", Crossing, EveryTime, {{99, 0, 0}, {101, 0, 2000}, {99, 0, 4000}}, "011"},
        {"NaN never fires and hides the next cross",
         CrossingUp,
         EveryTime,
         {{99, 0, 0}, {kAlertNaN, 0, 2000}, {101, 0, 4000}},
         "000"},
        {"once per bar: once in a bar, again in the next",
         GreaterThan,
         OncePerBar,
         {{101, 0, 0}, {99, 0, 1}, {102, 0, 2}, {103, 60, 3}},
         "1001"},
        {"every time waits a second", GreaterThan, EveryTime, {{101, 0, 0}, {102, 0, 999}, {103, 0, 1000}}, "101"},
        {"bar close looks at the closed bar only",
         GreaterThan,
         OncePerBarClose,
         {{101, 0, 0}, {99, 0, 1}, {105, 60, 2}, {106, 60, 3}, {101, 120, 4}},
         "00001"},
        {"bar-close crossing needs two closed bars",
         CrossingUp,
         OncePerBarClose,
         {{99, 0, 0}, {101, 60, 1}, {101, 120, 2}},
         "001"},
        {"a newest bar that moved back is no close",
         GreaterThan,
         OncePerBarClose,
         {{101, 120, 0}, {101, 60, 1}, {101, 60, 2}},
         "000"},
        {"a bar that closed and fired does not close again after older bars",
         GreaterThan,
         OncePerBarClose,
         {{101, 0, 0}, {99, 60, 1}, {101, 0, 2}, {99, 60, 3}, {99, 120, 4}},
         "01000"},
        {"once per bar: a bar that fired does not fire again after older bars",
         GreaterThan,
         OncePerBar,
         {{101, 60, 0}, {101, 0, 1}, {102, 60, 2}, {103, 120, 3}},
         "1001"},
    };
    // The every-time wait counts from the last firing, not the last test: fired at 5000, held back
    // at 5500, allowed at 6000 since exactly 1000 ms is enough. After older bars the fired bar
    // decides: once bar 0 has closed and fired, going back to it and on to bar 60 closes it a
    // second time without a firing.
    for (const Case& c : cases) EXPECT_EQ(fires(c.op, c.freq, c.ticks), c.fired) << c.what;
}

// A check kept from test to test, as the runtime keeps its rows.
TEST(AlertTrigger, AKeptCheckRemembersOnlyItsFirings) {
    const AlertPair below{99, 100}, above{101, 100}, higher{102, 100};
    // This lambda hides the function of the same name above. It works on a check the caller keeps,
    // so the caller can set what the check remembers before the first test.
    auto fires = [](AlertCheck& c, AlertPair p, std::int64_t now, std::int64_t bar) {
        return alert_check_fires(c, p, now, bar) ? '1' : '0';
    };
    {
        AlertCheck c;
        c.op = AlertOp::GreaterThan;
        c.freq = AlertFreq::OncePerBar;
        std::string got;
        // The first value in the bar is below the level and does not use up the bar: 101 may still
        // fire, and only then is 102 held back.
        for (const AlertPair& p : {below, above, higher}) got += fires(c, p, 1, 60);
        EXPECT_EQ(got, "010");
    }
    {
        AlertCheck c;
        c.op = AlertOp::GreaterThan;
        c.freq = AlertFreq::EveryTime;
        std::string got;
        // The same pair is given three times and fires twice, so the check itself does not look at
        // whether the value changed. Keeping a frozen price quiet is the work of alert_pass, and a
        // caller that uses the check directly has to do without it.
        for (std::int64_t now : {5000, 5500, 6000}) got += fires(c, above, now, 60);
        EXPECT_EQ(got, "101");
    }
    {
        // Fired in this very bar by the other process, as the stored rule tells.
        AlertCheck c;
        c.op = AlertOp::GreaterThan;
        c.freq = AlertFreq::OncePerBar;
        // since.fired holds the time of the bar that last fired, not the wall clock. Set to 60, it
        // blocks bar 60 on the very first test of this check, and bar 120 is free again.
        c.since.fired = 60;
        EXPECT_EQ(fires(c, above, 61, 60), '0');
        EXPECT_EQ(fires(c, higher, 120, 120), '1');
    }
    {
        // What a firing stores: the bar and pair it fired for; at a bar
        // close, the bar that closed and its last pair.
        AlertCheck c;
        c.op = AlertOp::GreaterThan;
        c.freq = AlertFreq::OncePerBarClose;
        EXPECT_FALSE(alert_check_fires(c, above, 1, 0));
        EXPECT_FALSE(alert_check_fires(c, higher, 2, 0));
        // The pair that triggers the test is 99 in bar 60, yet the result names bar 0 with 102,
        // the last pair seen there. Returning the new bar instead would mark bar 60 as fired and
        // lose its own close.
        EXPECT_EQ(alert_check_fires(c, below, 3, 60), (FiredOn{0, 102, 100}));
    }
}

// A firing is remembered by the bar it fired for, across loads and
// hand-overs, whatever the wall clock says.
TEST(AlertTrigger, OncePerBarRemembersTheStoredFiringAcrossLoads) {
    struct Case {
        std::string_view what;
        // Wall-clock time of the firing, kept apart from the bar it fired for. The rows let the
        // two disagree to show that only the bar counts for this repeat rule.
        std::optional<std::int64_t> last_fired;
        std::optional<std::int64_t> fired_bar;
        std::vector<Tick> ticks;
        std::string fired;
    };
    // In the row whose bar opens after the clock, the alert fired at 61'000 for bar 120'000.
    // Judged by the clock, that firing would lie before the bar opened and the bar would fire
    // again; judged by the stored bar it is the same bar and stays quiet. A bar older than the
    // stored one, 60'000 against 120'000, stays quiet as well.
    const std::vector<Case> cases = {
        {"never fired", std::nullopt, std::nullopt, {{101, 60'000, 61'000}}, "1"},
        {"fired in this bar before the load", 60'500, 60'000, {{101, 60'000, 61'000}, {102, 60'000, 62'000}}, "00"},
        {"fired in this bar, then the next bar",
         60'500,
         60'000,
         {{101, 60'000, 61'000}, {102, 120'000, 121'000}},
         "01"},
        {"fired in an earlier bar", 59'999, 0, {{101, 60'000, 61'000}}, "1"},
        {"fired in a bar that opens after the clock", 61'000, 120'000, {{101, 120'000, 62'000}}, "0"},
        {"older bars sent again after the firing", 61'000, 120'000, {{101, 60'000, 62'000}}, "0"},
    };
    for (const Case& c : cases) {
        Alert alert = alert_with(AlertOp::GreaterThan, AlertFreq::OncePerBar);
        alert.last_fired = c.last_fired;
        // Only the bar differs between rows. The pair of 101 and 100 is there to fill the record
        // and plays no part in the once-per-bar rule.
        if (c.fired_bar) alert.fired_on = FiredOn{*c.fired_bar, 101, 100};
        // The state starts empty for each row, as it does after a load, so the alert's stored
        // fields are all that can hold back the first tick.
        AlertState state;
        std::string got;
        for (const Tick& t : c.ticks) got += alert_trigger_test(state, alert, t.a, 100.0, t.now, t.bar) ? '1' : '0';
        EXPECT_EQ(got, c.fired) << c.what;
    }
}

TEST(AlertTrigger, GatesLeaveTheStateAlone) {
    Alert a = alert_with(AlertOp::GreaterThan, AlertFreq::OncePerBarClose);
    AlertState state;
    EXPECT_FALSE(alert_trigger_test(state, a, 101, 100, 0, 0));
    // The value now is 99, which is not above the level. The firing is for 101, the last value of
    // bar 0, which closes when bar 60 appears.
    EXPECT_TRUE(alert_trigger_test(state, a, 99, 100, 1, 60)) << "the bar of 101 closed";

    a.active = false;
    AlertState untouched;
    EXPECT_FALSE(alert_trigger_test(untouched, a, 101, 100, 0, 0));
    // An inactive alert must leave no trace in the state. If the value were recorded, switching
    // the alert on again could make the next bar look like the close of one that was watched while
    // it was off. The same holds for an expired alert below.
    EXPECT_EQ(untouched, AlertState{});
    a.active = true;
    a.expires = 50;
    EXPECT_FALSE(alert_trigger_test(untouched, a, 101, 100, 50, 0)) << "expires when now reaches it";
    EXPECT_EQ(untouched, AlertState{});
    a.expires.reset();
    // A script condition has no value and level to compare, so the price test answers false for it
    // even though 101 against 100 would pass.
    a.condition = condition::Script{1, "S", std::nullopt};
    EXPECT_FALSE(alert_trigger_test(untouched, a, 101, 100, 0, 0));
}

TEST(AlertTexts, ConditionsAndNumbers) {
    EXPECT_EQ(alert_condition_text(condition::Price{AlertOp::CrossingDown, 2500}), "Price crossing down 2500");
    EXPECT_EQ(alert_condition_text(condition::Line{AlertOp::Crossing, 1, 2, 3, 4, false, {}}),
              "Price crossing the line");
    EXPECT_EQ(alert_condition_text(condition::Plot{1, "RSI", 0, "RSI 14", AlertOp::GreaterThan, 70.0}),
              "RSI 14 greater than 70");
    // Without a level of its own a plot is compared with the price, and the text says so. Plot
    // texts start with the plot's title and not the study's name; script texts start with the
    // study's name.
    EXPECT_EQ(alert_condition_text(condition::Plot{1, "RSI", 0, "RSI 14", AlertOp::LessThan, std::nullopt}),
              "RSI 14 less than the price");
    EXPECT_EQ(alert_condition_text(condition::Script{1, "Mine", std::string("Buy")}), "Mine: Buy");
    EXPECT_EQ(alert_condition_text(condition::Script{1, "Mine", std::nullopt}), "Mine: any alert() call");
    // Numbers are shown with at most eight decimals and without trailing zeros, so 1.23456789012
    // becomes 1.23456789 and 100 has no decimal point. Small values stay in plain notation:
    // 0.00012, not 1.2e-4.
    const std::pair<double, std::string_view> numbers[] = {{100, "100"},
                                                           {0.5, "0.5"},
                                                           {1.23456789012, "1.23456789"},
                                                           {0, "0"},
                                                           {0.00012, "0.00012"},
                                                           {kAlertNaN, "NaN"},
                                                           {std::numeric_limits<double>::infinity(), "inf"}};
    for (const auto& [x, text] : numbers) EXPECT_EQ(alert_number_text(x), text);
}

TEST(AlertMessages, PlaceholdersDefaultsAndOverrides) {
    Alert a;
    a.symbol = "BINANCE:BTCUSDT";
    a.tf = "1h";
    a.condition = condition::Price{AlertOp::CrossingUp, 65000};
    a.message = "{{ticker}} at {{close}} ({{interval}}) {{open}} {{close}} {{exchange}}";
    const std::int64_t noon = 1'797'508'800'000;  // 2026-12-17 12:00:00 UTC
    // A name in braces that is not known, here {{open}}, stays in the text as typed. Every
    // occurrence of a known one is replaced, so both {{close}} become 65000.5.
    EXPECT_EQ(alert_message(a, 65000.5, noon, ""), "BTCUSDT at 65000.5 (1h) {{open}} 65000.5 BINANCE");
    EXPECT_EQ(alert_message(a, kAlertNaN, noon, ""), "BTCUSDT at NaN (1h) {{open}} NaN BINANCE") << "no price is known";
    // A message of spaces only counts as no message, and the default of ticker, dash and condition
    // text takes its place.
    a.message = "   ";
    EXPECT_EQ(alert_message(a, 1, noon, ""), "BTCUSDT \u2014 Price crossing up 65000");
    // A text passed as the last argument wins over the alert's own message and goes out exactly as
    // given: its placeholders are not filled in and its outer spaces are kept.
    EXPECT_EQ(alert_message(a, 1, noon, " {{ticker}} "), " {{ticker}} ");
    a.symbol = "A:B:C";
    a.message = "{{ticker}}/{{exchange}}";
    EXPECT_EQ(alert_message(a, 1, noon, ""), "B:C/A");  // the ticker is all after the first colon
    EXPECT_EQ(alert_time_text(noon), "2026-12-17T12:00:00Z");
    // The fraction is written only when there is one, without trailing zeros: 120 ms gives .12. A
    // time too large for a calendar date gives an empty text, so callers have to expect one.
    EXPECT_EQ(alert_time_text(noon + 120), "2026-12-17T12:00:00.12Z");
    EXPECT_EQ(alert_time_text(std::numeric_limits<std::int64_t>::max()), "");
}

TEST(AlertSeriesTest, OneSessionPerKeyAndEventsFoldIn) {
    Alert a = alert_with(AlertOp::GreaterThan, AlertFreq::Once);
    a.symbol = "NASDAQ:AAPL";
    a.tf = "1h";
    Alert b = a;
    Alert c = a;
    c.tf = "60m";
    Alert bad = a;
    bad.tf = "soon";
    AlertSeriesMap series;
    std::vector<data::HubRequest> sent;
    auto send = [&](data::HubRequest r) { sent.push_back(std::move(r)); };
    const Alert* all[] = {&a, &b, &c, &bad};
    alert_bar_requests(series, all, send);
    // The first two alerts agree in symbol and timeframe and so share one series and one request;
    // four alerts come to two of each.
    EXPECT_EQ(series.size(), 2u);
    EXPECT_EQ(sent.size(), 2u);
    alert_bar_requests(series, all, send);
    EXPECT_EQ(sent.size(), 2u) << "a steady set sends nothing";
    // Handing in a shorter list is how a series is given up: the one that no alert in the list
    // needs is closed with a single request, and the series of a stays open without being asked
    // for again.
    const Alert* just_a[] = {&a};
    alert_bar_requests(series, just_a, send);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<data::req::CloseChart>(sent.back()));

    // The reference points into the map. It stays good because the events below change the series
    // in place and none of them adds or removes an entry.
    AlertSeries& s = series.begin()->second;
    const std::uint64_t id = s.request_id;
    EXPECT_FALSE(apply_series_event(series, data::ev::ChartBars{{{0, 1, 1, 1, 101, 1}}, id, false}));
    EXPECT_EQ(s.generation, 1u);
    EXPECT_FALSE(apply_series_event(series, data::ev::LiveBar{{0, 1, 1, 1, 102, 1}, id}));
    EXPECT_FALSE(apply_series_event(series, data::ev::LiveBar{{3'600'000, 1, 1, 1, 103, 1}, id}));
    EXPECT_FALSE(apply_series_event(series, data::ev::LiveBar{{-5, 1, 1, 1, 1, 1}, id}));
    // Four events went in: a whole set with bar 0, a live bar 0 that replaced it, a later bar that
    // was appended, and a bar at -5 that was dropped for being older than the newest. That leaves
    // two bars, and revision counts the three that changed something, while generation moves only
    // with a whole set.
    ASSERT_EQ(s.bars.size(), 2u);
    EXPECT_EQ(s.bars[0].close, 102);
    EXPECT_EQ(s.revision, 3u);
    EXPECT_EQ(s.generation, 1u);
    EXPECT_TRUE(apply_series_event(series, data::ev::LiveBar{{0, 1, 1, 1, 1, 1}, id + 999})) << "not ours";

    // The pair is the newest bar's close, the alert's level and that bar's open time. The bar time
    // is what the repeat rules go by, so it has to come from the bar and not from the time passed
    // in.
    const auto pair = alert_price_values(series, a, 0);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->a, 103);
    EXPECT_EQ(pair->b, 100);
    EXPECT_EQ(pair->bar_time, 3'600'000);
    EXPECT_EQ(latest_close_for(series, "NASDAQ:AAPL"), std::optional<double>(103));
}

TEST(AlertSeriesTest, LineLevels) {
    AlertSeriesMap series;
    Alert a;
    a.symbol = "X:Y";
    a.tf = "1m";
    AlertSeries s;
    s.bars = {{0, 1, 1, 1, 15, 1}};
    series.emplace(alert_series_key(a), s);
    struct Case {
        condition::Line line;
        std::int64_t now;
        std::optional<double> level;
    };
    // The level is read at the time passed in, not at the bar's time, which is 0 in every row.
    // From 10 at 1000 to 30 at 3000 the line rises 0.01 for each ms: 20 halfway at 2000, and 40 at
    // 4000 if extended. Swapped points describe the same line. When both points share one time
    // there is no slope to divide by, and the second price, 30, holds at any time.
    const Case cases[] = {
        {{AlertOp::Crossing, 1000, 10, 3000, 30, false, {}}, 2000, 20},
        {{AlertOp::Crossing, 3000, 30, 1000, 10, false, {}}, 2000, 20},
        {{AlertOp::Crossing, 1000, 10, 3000, 30, false, {}}, 4000, std::nullopt},
        {{AlertOp::Crossing, 1000, 10, 3000, 30, true, {}}, 4000, 40},
        // A line not extended still has its level at its own two ends.
        {{AlertOp::Crossing, 1000, 10, 3000, 30, false, {}}, 3000, 30},
        {{AlertOp::Crossing, 3000, 30, 1000, 10, false, {}}, 1000, 10},
        {{AlertOp::Crossing, 1000, 10, 3000, 30, false, {}}, 999, std::nullopt},
        {{AlertOp::Crossing, 1000, 10, 1000, 30, false, {}}, 9999, 30},
    };
    for (const Case& c : cases) {
        a.condition = c.line;
        const auto pair = alert_price_values(series, a, c.now);
        // The series has a bar, so a missing pair can only mean that the line has no level at that
        // time. A pass then has nothing to test for the alert.
        EXPECT_EQ(pair.has_value(), c.level.has_value()) << c.now;
        if (pair && c.level) {
            EXPECT_DOUBLE_EQ(pair->b, *c.level) << c.now;
        }
    }
}

// The hub's events of an alert series' session are used up here, each kind
// that can belong to one; the same events of any other session, and every
// other kind, go back to the caller's other consumers untouched.
TEST(AlertSeriesTest, EventsOfItsSessionsAreUsedUpAndOthersHandedBack) {
    AlertSeriesMap series;
    AlertSeries s;
    s.request_id = 7;
    series.emplace("X:A|1m", s);
    // Builds one event of each kind that carries a session id, all with the same id, so the same
    // list can be tried as the series' own and as a stranger's. A new kind of chart event belongs
    // in this list.
    const auto of = [](std::uint64_t id) {
        return std::vector<data::HubEvent>{
            data::ev::ChartReset{id},
            data::ev::ChartBars{{}, id, false},
            data::ev::LiveBar{{0, 1, 1, 1, 1, 1}, id},
            data::ev::LotSize{id, 0.5},
            data::ev::ChartStatus{data::ev::ChartStatus::Error, "no data", id},
            data::ev::ChartEvents{{}, id},
            data::ev::ChartOpened{id},
            data::ev::ChartStreamState{{}, id},
        };
    };
    // An empty result means the event was used up. Both halves matter: an event kept by mistake
    // would be lost to the rest of the program, and one handed back by mistake would reach
    // consumers that did not ask for it.
    for (const data::HubEvent& e : of(7)) EXPECT_FALSE(apply_series_event(series, e)) << e.index();
    for (const data::HubEvent& e : of(8)) {
        const auto back = apply_series_event(series, e);
        ASSERT_TRUE(back) << e.index();
        EXPECT_EQ(back->index(), e.index());
    }
    EXPECT_TRUE(apply_series_event(series, data::ev::Quote{}));
}

// A line has ended once no level is left from a time on: a segment, not
// extended, whose later point lies before that time. Its own end still has
// its level; a line of one point, or one extended, never ends.
TEST(AlertSeriesTest, ALineEndsOnlyAfterItsLaterPoint) {
    struct Case {
        const char* name;
        condition::Line line;
        std::int64_t at;
        bool ended;
    };
    const Case cases[] = {
        {"inside the segment", {AlertOp::Crossing, 1000, 10, 3000, 30, false, {}}, 2999, false},
        {"at its later point", {AlertOp::Crossing, 1000, 10, 3000, 30, false, {}}, 3000, false},
        {"just past it", {AlertOp::Crossing, 1000, 10, 3000, 30, false, {}}, 3001, true},
        {"before it begins", {AlertOp::Crossing, 1000, 10, 3000, 30, false, {}}, 0, false},
        {"points the other way round", {AlertOp::Crossing, 3000, 30, 1000, 10, false, {}}, 3001, true},
        {"points the other way round, at the later", {AlertOp::Crossing, 3000, 30, 1000, 10, false, {}}, 3000, false},
        {"extended", {AlertOp::Crossing, 1000, 10, 3000, 30, true, {}}, 1'000'000'000, false},
        {"one point", {AlertOp::Crossing, 1000, 10, 1000, 30, false, {}}, 1'000'000'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(line_ended(c.line, c.at), c.ended);
        // An ended line has no level then or later.
        if (c.ended) {
            EXPECT_FALSE(line_level(c.line, c.at));
            EXPECT_FALSE(line_level(c.line, c.at + 1'000'000));
        } else {
            // Not ended does not mean that there is a level right now: at 0 the segment has yet to
            // begin. So the level is looked up at 3000 at the earliest, the later point of the
            // segments here, where a line that has not ended must still have one.
            EXPECT_TRUE(line_level(c.line, std::max<std::int64_t>(c.at, 3000)));
        }
    }
}

// The latest close is of the symbol asked for, never of another symbol's newer bar.
TEST(AlertSeriesTest, TheLatestCloseIsOfTheSymbolAsked) {
    AlertSeriesMap series;
    AlertSeries a, b;
    a.symbol.id = "X:A";
    a.bars = {{0, 1, 1, 1, 10, 1}};
    b.symbol.id = "X:B";
    b.bars = {{60'000, 1, 1, 1, 20, 1}};
    series.emplace("X:A|1m", a);
    series.emplace("X:B|1m", b);
    // X:B has the newer bar, at 60'000 against 0. A search for the newest bar over the whole map
    // would answer 20 here, and a firing of X:A would then quote another symbol's price.
    EXPECT_EQ(latest_close_for(series, "X:A"), std::optional<double>(10));
    EXPECT_EQ(latest_close_for(series, "X:B"), std::optional<double>(20));
    EXPECT_EQ(latest_close_for(series, "X:C"), std::nullopt);
}

// One bar at time 0, with no symbol and no session id set, so a series made here can be found only
// by the key it is stored under.
AlertSeries series_closing_at(double close) {
    AlertSeries s;
    s.bars = {{0, 1, 1, 1, close, 1}};
    return s;
}

// Layout numbers begin afresh in every process, and none of them may be the
// 0 of a handle never taken: the first maps of a process (the background
// process's runtime, say) are read through fresh handles too. A process of
// its own, from its start, is what shows it.
[[noreturn]] void read_the_first_maps_and_exit() {
    Alert a;
    a.symbol = "X:A";
    AlertSeriesMap first;
    first.emplace(alert_series_key(a), series_closing_at(10));
    // The copy is a map of its own and needs its own layout number, so both ways of making a map
    // are tried against a handle that has not been used.
    const AlertSeriesMap second(first);
    AlertSeriesHandle h1;
    AlertSeriesHandle h2;
    const bool read = first.series_of(a, h1) && second.series_of(a, h2);
    // Ends the process at once, without static destructors or exit handlers, so nothing but the
    // exit code reaches the parent: 0 when both reads found their series.
    std::_Exit(read ? 0 : 1);
}

TEST(AlertSeriesTest, TheFirstMapsOfAProcessAreReadThroughFreshHandles) {
    // In this style the child runs the test program again from its start instead of forking from
    // the current state. A forked child would inherit the layout numbers already given out by
    // earlier tests, and the maps would no longer be the first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(read_the_first_maps_and_exit(), ::testing::ExitedWithCode(0), "");
}

// A pass reads an alert's series through the handle it keeps: every change of
// which series the map holds, and a map copied, moved or replaced, must make
// it look again, never read a series gone or another map's.
TEST(AlertSeriesTest, AKeptHandleFollowsEveryChangeOfTheSeries) {
    Alert a;
    a.symbol = "X:A";
    a.condition = condition::Price{AlertOp::GreaterThan, 5};
    const std::string key = alert_series_key(a);
    AlertSeriesMap series;
    AlertSeriesMap other;
    other.emplace(key, series_closing_at(70));
    series.emplace(key, series_closing_at(10));
    AlertSeriesHandle handle;
    struct Step {
        std::string_view what;
        std::function<void()> change;
        std::optional<double> close;  // what the alert then reads
    };
    // The steps build on each other and share one handle, so their order matters: each leaves the
    // handle pointing at something the next step changes. The close expected is the one the map
    // holds after the change, or none while the alert's key is absent.
    const Step steps[] = {
        {"the first look", [] {}, 10},
        {"new bars in place", [&] { series.at(key).bars.back().close = 11; }, 11},
        {"another series added", [&] { series.emplace("X:B|1m", series_closing_at(20)); }, 11},
        {"its series removed", [&] { series.erase(series.find(key)); }, std::nullopt},
        {"added again by key", [&] { series[key] = series_closing_at(30); }, 30},
        {"all cleared", [&] { series.clear(); }, std::nullopt},
        {"added after the clear", [&] { series.emplace(key, series_closing_at(40)); }, 40},
        {"replaced by a copy",
         [&] {
             AlertSeriesMap copy = series;
             copy.at(key).bars.back().close = 50;
             // The key is the same before and after, and only the series behind it is another
             // object. A handle that checked the key alone would go on reading the old storage,
             // with 40 in it or already freed, instead of 50.
             series = copy;
         },
         50},
        {"moved away and back",
         [&] {
             AlertSeriesMap moved = std::move(series);
             series = std::move(moved);
         },
         50},
        {"replaced by another map", [&] { series = std::move(other); }, 70},
    };
    const auto close_of = [](const std::optional<WatchedPair>& p) { return p ? std::optional(p->a) : std::nullopt; };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(close_of(alert_price_values(series, a, handle, 0)), step.close) << step.what;
        // The lookup by key keeps nothing between calls, so it tells whether a wrong answer comes
        // from the handle or from the map.
        EXPECT_EQ(close_of(alert_price_values(series, a, 0)), step.close) << step.what << ", looked up by key";
    }
}

struct AlertStore : ::testing::Test {
    ::orv::test::TempDir dir;
    // Members are made in the order they are declared and destroyed in reverse: the directory has
    // to exist before the workspace is loaded from it, and has to outlive it.
    core::Workspace ws = *core::load_workspace(dir.path());
    AlertRuntime rt;
};

TEST_F(AlertStore, SavingLoadingFiringAndDeleting) {
    Alert a = alert_with(AlertOp::GreaterThan, AlertFreq::Once);
    a.id = 0;
    a.symbol = "NASDAQ:AAPL";
    ASSERT_TRUE(alert_to_json(store_write_for_tests(), rt, ws, a));
    ASSERT_EQ(rt.alerts.size(), 1u);
    const std::int64_t id = rt.alerts[0].alert.id;
    EXPECT_NE(id, 0);
    EXPECT_NE(rt.alerts[0].alert.created, 0);
    // The entry now carries the id it was given, and that id makes this save a replacement. Saving
    // the local alert a second time, its id still 0, would add another alert.
    ASSERT_TRUE(alert_to_json(store_write_for_tests(), rt, ws, rt.alerts[0].alert));
    EXPECT_EQ(rt.alerts.size(), 1u) << "a second save replaces the entry";

    auto [tx, rx] = base::make_channel<DeliveryJob>();
    // Without a notifier the firing would still be logged and counted; the channel lets the test
    // see the delivery job. The job must already be queued when alert_fire returns, as try_recv
    // does not wait.
    rt.notifier = tx;
    const Fired f = alert_fire(store_write_for_tests(), rt, ws, 0, 190.5, {}, 1'000);
    // The alert was given no name, so the firing takes the ticker, the part of the symbol after
    // the colon.
    EXPECT_EQ(f.name, "AAPL");
    EXPECT_EQ(f.message, "AAPL \u2014 Price greater than 100");
    EXPECT_FALSE(rt.alerts[0].alert.active) << "a once alert is off after firing";
    EXPECT_EQ(rt.alerts[0].alert.fired, 1u);
    ASSERT_EQ(rt.log.size(), 1u);
    const auto job = rx.try_recv();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->title, "Orvantis: AAPL");

    // A second runtime over the same workspace stands for the next start: it knows only what was
    // stored. That it finds the alert inactive with one firing shows that alert_fire saved the
    // rule and did not just change it in memory.
    AlertRuntime again = load_alert_runtime(store_write_for_tests(), ws, dir.path() / "scripts");
    ASSERT_EQ(again.alerts.size(), 1u);
    EXPECT_EQ(again.alerts[0].alert.id, id);
    EXPECT_EQ(again.alerts[0].alert.fired, 1u);
    EXPECT_FALSE(again.alerts[0].alert.active);
    ASSERT_EQ(again.log.size(), 1u);
    EXPECT_EQ(again.log[0], as_reloaded(f));

    ASSERT_TRUE(delete_alert(store_write_for_tests(), again, ws, id));
    EXPECT_TRUE(again.alerts.empty());
    EXPECT_TRUE(load_alert_runtime(store_write_for_tests(), ws, {}).alerts.empty());
}

// The fault this guards: a user's 340,000-character alert message was stored
// whole in every row of the alert log. Each text a firing keeps (the log row,
// the window's log, a notification, a delivery) is cut as an alert shows it:
// the user's message and name, a message whose placeholders lengthen it, and
// a script's message.
TEST_F(AlertStore, AFiringKeepsNoMoreOfAnyTextThanAnAlertShows) {
    const std::string long_text(340'112, 'w');
    std::string placeholders;
    for (int i = 0; i < 3000; ++i) placeholders += "{{exchange}}";
    const struct {
        const char* what;
        std::string message, name, script;
    } cases[] = {
        {"the user's message", long_text, "", ""},          {"placeholders that lengthen it", placeholders, "", ""},
        {"the alert's name", "m", long_text, ""},           {"a script's message", "m", "", long_text},
        {"many lines", std::string(200'000, '\n'), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The runtime is new for each case but the workspace is shared, so the stored log grows by
        // a row each time. All firings carry the time 1'000, and the row expected at the front of
        // the loaded log is still the one written last.
        AlertRuntime here;
        Alert a = alert_with(AlertOp::GreaterThan, AlertFreq::EveryTime);
        a.id = 0;
        a.symbol = "NASDAQ:AAPL";
        a.message = c.message;
        a.name = c.name;
        ASSERT_TRUE(alert_to_json(store_write_for_tests(), here, ws, a));
        auto [tx, rx] = base::make_channel<DeliveryJob>();
        here.notifier = tx;
        const Fired f = alert_fire(store_write_for_tests(), here, ws, here.alerts.size() - 1, 190.5, c.script, 1'000);
        for (const std::string* text : {&f.message, &f.name}) {
            // Cutting a text that is already cut changes nothing, so equality here shows that the
            // firing holds the shortened form. The size check beside it sets a bound that does not
            // depend on display_text itself.
            EXPECT_EQ(series::display_text(*text), *text);
            EXPECT_LT(text->size(), 20'000u);
        }
        const auto job = rx.try_recv();
        ASSERT_TRUE(job);
        EXPECT_EQ(job->message, f.message);
        EXPECT_EQ(job->title, "Orvantis: " + f.name);
        // The stored row, as the next start reads it.
        const AlertRuntime loaded = load_alert_runtime(store_write_for_tests(), ws, dir.path() / "scripts");
        ASSERT_FALSE(loaded.log.empty());
        EXPECT_EQ(loaded.log[0], as_reloaded(f));
    }
}

TEST_F(AlertStore, UnstorableLevelsAndFailedDeletesKeepEverything) {
    Alert a = alert_with(AlertOp::GreaterThan, AlertFreq::Once);
    a.id = 0;
    a.condition = condition::Price{AlertOp::GreaterThan, kAlertNaN};
    // A NaN level has no stored form that would read back for a price alert, so the save is
    // refused as a whole, and the list in memory gains no entry that the store lacks.
    EXPECT_FALSE(alert_to_json(store_write_for_tests(), rt, ws, a));
    EXPECT_TRUE(rt.alerts.empty());
    a.condition = condition::Price{AlertOp::GreaterThan, 5};
    ASSERT_TRUE(alert_to_json(store_write_for_tests(), rt, ws, a));
    // A row that does not read is left out and stays in the table.
    ASSERT_TRUE(core::save_alert(store_write_for_tests(), ws, 0, R"({"fired":-1})"));
    EXPECT_EQ(load_alert_runtime(store_write_for_tests(), ws, {}).alerts.size(), 1u);

    // A delete the database refuses leaves the alert in place.
    ASSERT_TRUE(ws.db(store_write_for_tests())
                    .exec("CREATE TRIGGER keep BEFORE DELETE ON alerts BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
    // The entry may leave the list only after the row is gone. Taken out first, the alert would
    // seem deleted for the rest of this run and be back at the next load.
    EXPECT_FALSE(delete_alert(store_write_for_tests(), rt, ws, rt.alerts[0].alert.id));
    EXPECT_EQ(rt.alerts.size(), 1u);
}

TEST_F(AlertStore, AOncePerBarAlertFiresOncePerBarWhateverProcessLoadsIt) {
    Alert a = alert_with(AlertOp::GreaterThan, AlertFreq::OncePerBar);
    a.id = 0;
    a.symbol = "T:X";
    ASSERT_TRUE(alert_to_json(store_write_for_tests(), rt, ws, a));
    std::int64_t bar = 60'000;
    // The lambda reads bar by reference, so the later assignment moves every following pass to the
    // next bar without a new source of values.
    auto values = [&](const AlertEntry&) { return std::optional<WatchedPair>(WatchedPair{101.0, 100.0, bar}); };
    auto last = [](const Alert&) { return 101.0; };
    EXPECT_EQ(alert_pass(store_write_for_tests(), rt, ws, 61'000, values, last).size(), 1u);
    // Three more starts (or hand-overs between the window and the background) within the same bar.
    for (std::int64_t now : {70'000, 80'000, 119'000}) {
        // Each round loads afresh, and the alert has no memory in the process. Only the stored bar
        // of the first firing, 60'000, keeps it from firing again at 70'000, 80'000 and 119'000.
        AlertRuntime loaded = load_alert_runtime(store_write_for_tests(), ws, {});
        EXPECT_EQ(alert_pass(store_write_for_tests(), loaded, ws, now, values, last).size(), 0u) << now;
    }
    bar = 120'000;
    AlertRuntime next = load_alert_runtime(store_write_for_tests(), ws, {});
    EXPECT_EQ(alert_pass(store_write_for_tests(), next, ws, 121'000, values, last).size(), 1u)
        << "the next bar fires again";
}

TEST_F(AlertStore, APassWatchesTheSeriesOfTheSymbolAnAlertWasLastSavedWith) {
    Alert a = alert_with(AlertOp::GreaterThan, AlertFreq::EveryTime);
    a.id = 0;
    a.symbol = "X:A";
    a.condition = condition::Price{AlertOp::GreaterThan, 15};
    rt.series.emplace("X:A|1m", series_closing_at(10));
    rt.series.emplace("X:B|1m", series_closing_at(20));
    ASSERT_TRUE(alert_to_json(store_write_for_tests(), rt, ws, a));
    auto values = [&](const AlertEntry& e) { return alert_entry_price_values(rt, e, 0); };
    auto last = [](const Alert&) { return 0.0; };
    EXPECT_TRUE(alert_pass(store_write_for_tests(), rt, ws, 1'000, values, last).empty()) << "10 is not above 15";
    a = rt.alerts[0].alert;
    a.symbol = "X:B";
    // This save keeps the id but changes the symbol, so whatever the entry remembers about its
    // series has to be renewed with it. An entry still tied to X:A would read 10, which is not
    // above 15, and the alert would stay silent.
    ASSERT_TRUE(alert_to_json(store_write_for_tests(), rt, ws, a));
    EXPECT_EQ(alert_pass(store_write_for_tests(), rt, ws, 2'000, values, last).size(), 1u) << "X:B's 20 is";
    const auto seen = alert_entry_price_values(rt, rt.alerts[0], 0);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->a, 20);
}

// What an alert's last test saw stays with it however the list around it
// changes: a frozen price fires an every-time alert once, and a line alert
// goes on watching its own line.
TEST_F(AlertStore, AnAlertKeepsWhatItsTestSawWhileTheListChangesAroundIt) {
    // Saves a copy as a new alert and returns the id it was given, which is read from the back of
    // the list because new alerts are appended. EXPECT is used because ASSERT returns without a
    // value and cannot stand in a lambda that returns one.
    auto saved = [&](Alert a) {
        a.id = 0;
        EXPECT_TRUE(alert_to_json(store_write_for_tests(), rt, ws, a));
        return rt.alerts.back().alert.id;
    };
    Alert every = alert_with(AlertOp::GreaterThan, AlertFreq::EveryTime);
    every.symbol = "T:X";
    const std::int64_t watched = saved(every);
    Alert line = every;
    line.condition = condition::Line{AlertOp::GreaterThan, 0, 50.0, 1'000'000, 150.0, true, std::nullopt};
    const std::int64_t below_line = saved(line);  // the line is at 90 when the pass looks
    const std::int64_t other = saved(every);
    rt.series.emplace("T:X|1m", series_closing_at(100.5));
    auto values = [&](const AlertEntry& e) { return alert_entry_price_values(rt, e, 400'000); };
    auto last = [](const Alert&) { return 100.5; };
    auto fired_ids = [&](std::int64_t now) {
        std::vector<std::int64_t> ids;
        for (const Fired& f : alert_pass(store_write_for_tests(), rt, ws, now, values, last)) ids.push_back(f.alert_id);
        return ids;
    };
    // All three fire on the first pass, in list order: 100.5 is above 100 for two of them and
    // above 90 for the line. This sets the memory that the steps below try to disturb.
    ASSERT_EQ(fired_ids(1'000), (std::vector<std::int64_t>{watched, below_line, other}));
    // Pushed into the list without a save, this entry gets nothing that saving would prepare, and
    // the pass still has to treat it as an alert with no test behind it.
    Alert pushed = every;
    pushed.id = 999;
    struct Step {
        std::string_view what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"another alert saved", [&] { saved(every); }},
        {"another alert deleted", [&] { ASSERT_TRUE(delete_alert(store_write_for_tests(), rt, ws, other)); }},
        {"the line alert saved again as it was",
         [&] { ASSERT_TRUE(alert_to_json(store_write_for_tests(), rt, ws, rt.alerts[1].alert)); }},
        {"an entry added to the list directly", [&] { rt.alerts.push_back({pushed}); }},
        {"the list moved to a larger buffer", [&] { rt.alerts.reserve(rt.alerts.capacity() * 2 + 8); }},
    };
    std::int64_t now = 10'000;
    for (const Step& step : steps) {
        step.change();
        // Ten seconds pass between looks, far more than the one-second wait of an every-time
        // alert, so silence in the checks below can only come from the remembered pair.
        now += 10'000;
        const std::vector<std::int64_t> ids = fired_ids(now);
        EXPECT_EQ(std::ranges::count(ids, watched), 0) << step.what << ": the frozen price fired again";
        // Saved as it was, the line alert knows what it last fired at: the same price fires it no more.
        EXPECT_EQ(std::ranges::count(ids, below_line), 0) << step.what;
        // The added entry fires once, in its own step. In the next step the list has moved to a
        // new buffer, and its memory has to move along, or it would fire a second time.
        EXPECT_EQ(std::ranges::count(ids, 999), step.what.starts_with("an entry") ? 1 : 0) << step.what;
    }
}

TEST_F(AlertStore, APassExpiresFiresOnChangesOnlyAndKeepsTheLogShort) {
    Alert every = alert_with(AlertOp::GreaterThan, AlertFreq::EveryTime);
    every.id = 0;
    every.symbol = "T:X";
    ASSERT_TRUE(alert_to_json(store_write_for_tests(), rt, ws, every));
    Alert old = every;
    old.expires = 500;
    ASSERT_TRUE(alert_to_json(store_write_for_tests(), rt, ws, old));
    double price = 101;
    std::int64_t bar = 0;
    auto values = [&](const AlertEntry&) { return std::optional<WatchedPair>(WatchedPair{price, 100.0, bar}); };
    auto last = [&](const Alert&) { return price; };
    // Both alerts are above the level, but the second expired at 500 and the pass is at 1'000, so
    // only one fires.
    EXPECT_EQ(alert_pass(store_write_for_tests(), rt, ws, 1'000, values, last).size(), 1u);
    EXPECT_FALSE(rt.alerts[1].alert.active) << "the expired alert was saved inactive";
    EXPECT_EQ(alert_pass(store_write_for_tests(), rt, ws, 5'000, values, last).size(), 0u)
        << "a frozen price fires no more";
    EXPECT_EQ(alert_pass(store_write_for_tests(), rt, ws, 9'000, values, last).size(), 0u);
    price = 102;
    EXPECT_EQ(alert_pass(store_write_for_tests(), rt, ws, 12'000, values, last).size(), 1u);
    // The price changes on every pass and the passes are two seconds apart, so each one fires:
    // with the two before, 602 firings. The check on the log below means something only while
    // kAlertLogInMemory is smaller than that.
    for (int i = 0; i < 600; ++i) {
        price += 1;
        (void)alert_pass(store_write_for_tests(), rt, ws, 20'000 + i * 2'000, values, last);
    }
    EXPECT_EQ(rt.log.size(), kAlertLogInMemory);
}

}  // namespace
}  // namespace orv::engine
