// The alert dialog without a window (what the chart offers to watch, value
// texts, the webhook check, the save steps) and through the window: an alert
// created in the dialog reaches the store, shows in the list, pauses, is
// edited and deleted.
#include "app/alerts/alert_dialog.hpp"
#include "app/alerts/alerts_panel.hpp"
#include "app/alerts/alerts.hpp"
#include "app/app.hpp"
#include "app/panels.hpp"
#include "app/onboarding/onboarding_state.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/chart_slot.hpp"
#include "app/notes/notes_state.hpp"
#include "app/theme.hpp"
#include "app/chart/mod/dialog_states.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/modal_state.hpp"
#include "app/chart/mod/studies.hpp"
#include "series/builtins/catalog.hpp"
#include "app/frame.hpp"
#include "app/shell/settings_frame.hpp"
#include "core/settings.hpp"
#include "engine/alerts/alert_trigger.hpp"
#include "script/compile_env.hpp"
#include "app/dialog_openers.hpp"
#include "engine/alerts/alert_delivery.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "pine/compile.hpp"
#include "base/text.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/ui_driver.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>

namespace orv::app {
namespace {

// Checks alerts at two levels. The plain tests call free functions on hand-built charts, forms and
// alerts: alert_sources lists what can be watched, matching_source finds a stored condition in
// that list, and alert_from_dialog turns a form into an alert or an error text. The fixture tests
// run frames over an app harness, where form() reaches the open dialog's state and saving carries
// it to the runtime list and the store. Some of them load the store again to compare it with
// memory, and clicks need frames drawn first, because controls are found by where they were last
// laid out.
constexpr std::string_view kWebhookNeedsHttps = "The webhook URL should start with https://";

using engine::AlertOp;
namespace condition = engine::condition;

// A study description with a hidden second plot.
const series::BuiltinEntry& three_plots() {
    // A study instance is handed the address of its entry, so the entry is static and outlives the
    // charts that point at it.
    static const series::BuiltinEntry entry = [] {
        series::BuiltinEntry e;
        e.id = "three";
        e.short_name = "T";
        for (const char* t : {"A", "B", "C"}) {
            series::PlotSpec plot;
            plot.title = t;
            e.plots.push_back(std::move(plot));
        }
        // Hiding the middle plot makes a plot's index differ from its place among the offered
        // plots: C is the second one offered but keeps index 2.
        e.plots[1].style = series::PlotStyle::Hidden;
        return e;
    }();
    return entry;
}

// The anchors are taken as given, with no check against the tool. The tests rely on this to build
// a trend line with a single point and one with none.
Drawing drawing(std::uint64_t id, DrawTool tool, std::vector<Anchor> pts) {
    Drawing d;
    d.id = id;
    d.tool = tool;
    d.pts = std::move(pts);
    return d;
}

// A plot that carries its study's name ("RSI" of RSI) is named once in the
// alert's text, and a plot with a name of its own after the study's.
TEST(AlertSources, APlotNamedAsItsStudyIsNamedOnce) {
    static const series::BuiltinEntry rsi = [] {
        series::BuiltinEntry e;
        e.id = "rsi";
        e.short_name = "RSI";
        for (const char* t : {"RSI", "Signal"}) {
            series::PlotSpec plot;
            plot.title = t;
            e.plots.push_back(std::move(plot));
        }
        return e;
    }();
    Chart chart;
    StudyEntry s;
    s.instance.entry = &rsi;
    s.id = 7;
    chart.studies.push_back(std::move(s));
    auto got = alert_sources(chart, {}, "NASDAQ:AAPL", 1.0);
    // The price entry comes first, so the two plots stand at 1 and 2.
    ASSERT_EQ(got.size(), 3u);
    // This is a copy of the source's condition, given a level so that the text has a number to
    // print.
    auto plot = std::get<condition::Plot>(got[1].condition);
    plot.value = 48.5;
    EXPECT_EQ(engine::alert_condition_text(plot), "RSI crossing 48.5");
    EXPECT_EQ(std::get<condition::Plot>(got[2].condition).title, "RSI Signal");
}

TEST(AlertSources, PriceThenPlotsThenLinesInTheChartsOrder) {
    Chart chart;
    // A chart with no studies and no drawings still offers its price. The label drops the
    // exchange, so "NASDAQ:AAPL" is shown as "AAPL".
    EXPECT_EQ(alert_sources(chart, {}, "NASDAQ:AAPL", 5.0),
              (std::vector<AlertSource>{{condition::Price{AlertOp::Crossing, 5.0}, "Price: AAPL"}}));
    StudyEntry s;
    s.instance.entry = &three_plots();
    s.id = 4;
    s.key = "k4";
    chart.studies.push_back(std::move(s));
    // Of these five drawings three can be watched: the rectangle and the trend line without points
    // give no entry. With the price and the two visible plots that makes 1 + 2 + 3 = 6 sources.
    chart.drawings = {drawing(1, DrawTool::HorizontalLine, {{50, 101.5}}), drawing(2, DrawTool::TrendLine, {{10, 1.0}}),
                      drawing(3, DrawTool::Ray, {{10, 1.0}, {20, 2.0}}),
                      drawing(5, DrawTool::Rectangle, {{1, 1}, {2, 2}}), drawing(6, DrawTool::TrendLine, {})};
    const auto got = alert_sources(chart, {}, "AAPL", 1.0);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[1].label, "T: A");
    EXPECT_EQ(got[2].label, "T: C");
    EXPECT_EQ(std::get<condition::Plot>(got[2].condition).plot, 2u) << "the hidden plot is counted";
    // A horizontal line has one anchor, at 50, yet its condition runs from 0 to 1 with 101.5 at
    // both ends. Where along the chart the line was placed therefore leaves no trace in the
    // condition.
    EXPECT_EQ(got[3].condition, engine::Condition(condition::Line{AlertOp::Crossing, 0, 101.5, 1, 101.5, true, 1}));
    // A trend line with one point uses it for both ends. The flag after the two ends is false for
    // a trend line and true for the ray and the horizontal line.
    EXPECT_EQ(got[4].condition, engine::Condition(condition::Line{AlertOp::Crossing, 10, 1.0, 10, 1.0, false, 2}));
    EXPECT_EQ(got[5].condition, engine::Condition(condition::Line{AlertOp::Crossing, 10, 1.0, 20, 2.0, true, 3}));
    EXPECT_TRUE(got[3].label.starts_with("Drawing: ")) << got[3].label;
    EXPECT_TRUE(got[3].label.ends_with(" #1")) << got[3].label;

    // The first field is 0 although the study's running id is 4; the saved key "k4" at the end is
    // what ties the condition to the study.
    EXPECT_EQ(got[2].condition,
              engine::Condition(condition::Plot{0, "T", 2, "T C", AlertOp::Crossing, std::nullopt, "k4"}))
        << "named by the study's saved key, never by its running id";

    // Matching a stored condition: first match in list order, none when its subject is gone.
    struct Case {
        engine::Condition stored;
        // The expected position in the list built above, or empty when the condition has no match
        // there.
        std::optional<std::size_t> at;
    };
    const Case cases[] = {
        {condition::Price{AlertOp::LessThan, 99.0}, 0},
        {condition::Plot{0, "T", 2, "T C", AlertOp::GreaterThan, 3.0, "k4"}, 2},
        {condition::Plot{0, "T", 1, "T B", AlertOp::GreaterThan, 3.0, "k4"}, std::nullopt},
        // Its plot moved in the script: found by the title it was made with.
        {condition::Plot{0, "T", 0, "T C", AlertOp::GreaterThan, 3.0, "k4"}, 2},
        {condition::Plot{0, "T", 2, "T Gone", AlertOp::GreaterThan, 3.0, "k4"}, std::nullopt},
        // Stored without a title: by its index.
        {condition::Plot{0, "T", 2, "", AlertOp::GreaterThan, 3.0, "k4"}, 2},
        {condition::Plot{0, "T", 0, "T A", AlertOp::GreaterThan, 3.0, "k8"}, std::nullopt},
        // Stored before keys: the running id it holds is the study's this run only by chance.
        {condition::Plot{4, "T", 2, "T C", AlertOp::GreaterThan, 3.0}, std::nullopt},
        {condition::Line{AlertOp::CrossingUp, 0, 5.0, 1, 5.0, true, 3}, 5},
        {condition::Line{AlertOp::CrossingUp, 0, 5.0, 1, 5.0, true, 9}, std::nullopt},
        {condition::Line{AlertOp::CrossingUp, 0, 5.0, 1, 5.0, true, std::nullopt}, std::nullopt},
        {condition::Script{0, "T", std::nullopt, "k4"}, std::nullopt},
    };
    // The stored operators and levels differ from those in the list, so a match rests on the
    // subject alone. A price alert at 99 finds the price entry at 0, and a line alert finds
    // drawing 3 at 5 although its end points differ. The script condition finds nothing, because
    // the list was built without scripts.
    for (const Case& c : cases)
        EXPECT_EQ(matching_source(got, c.stored), c.at) << engine::alert_condition_text(c.stored);
}

TEST(AlertSources, AScriptOffersItsAlertConditionsThenAnyAlertCall) {
    auto out = pine::compile_script(
        "//@version=6\nindicator(\"Cross\")\nplot(close, \"Close\")\n"
        "alertcondition(close > open, \"Breakout\", \"up\")\n"
        "alertcondition(close < open, \"Breakdown\", \"down\")\n",
        "cross.pine", script::base_compile_env(core::Symbol{}));
    // The lines below read both the study and the script out of the result, so a failed compile
    // has to end the test here.
    ASSERT_TRUE(out);
    // Takes the study out of the compile result and keeps it alive while the chart holds a plain
    // pointer to it. The compiled script stays in the result and is handed to the chart script
    // further down.
    std::shared_ptr<const series::BuiltinEntry> entry(std::move(out->study));
    Chart chart;
    StudyEntry s;
    s.instance.entry = entry.get();
    s.id = 9;
    s.key = "k9";
    chart.studies.push_back(std::move(s));
    std::vector<ChartScript> scripts(1);
    scripts[0].language = ScriptLang::Pine;
    // Same number as the study's id above; this is how the script and the study on the chart are
    // paired.
    scripts[0].study_id = 9;
    scripts[0].program = out->script;
    const std::string name = entry->short_name;
    // Asks for the sources again on each call, so the changes made to the script below show up in
    // the next list.
    auto labels = [&] {
        std::vector<std::string> l;
        for (const AlertSource& src : alert_sources(chart, scripts, "X", 1.0)) l.push_back(src.label);
        return l;
    };
    EXPECT_EQ(labels(), (std::vector<std::string>{"Price: X", name + ": Close", name + ": Breakout",
                                                  name + ": Breakdown", name + ": any alert() call"}));
    const auto got = alert_sources(chart, scripts, "X", 1.0);
    // An alertcondition is stored under its title. The entry for any alert() call has no title,
    // and the empty optional is what tells the two apart.
    EXPECT_EQ(got[2].condition, engine::Condition(condition::Script{0, name, std::string("Breakout"), "k9"}));
    EXPECT_EQ(got[4].condition, engine::Condition(condition::Script{0, name, std::nullopt, "k9"}));
    // Without its compiled description a script still offers its alert() calls; a Python one does not.
    scripts[0].program.reset();
    // The price, the plot and the alert() entry remain; the two named conditions went with the
    // compiled description.
    EXPECT_EQ(labels().size(), 3u);
    scripts[0].language = ScriptLang::Python;
    // Down to the price and the plot, since the alert() entry is gone too.
    EXPECT_EQ(labels().size(), 2u);
}

TEST(AlertDialogValues, TextsParsingAndTheWebhookCheck) {
    struct Parse {
        std::string_view text;
        std::optional<double> value;
    };
    const Parse parses[] = {{"1,234.5", 1234.5},   {"100", 100.0},     {"-2e3", -2000.0},     {" 5", 5.0},
                            {"abc", std::nullopt}, {"", std::nullopt}, {"12x", std::nullopt}, {",", std::nullopt}};
    // The whole text has to be a number, so "12x" is refused and not read as 12. Commas are
    // skipped as digit grouping, which makes "1,234.5" into 1234.5 and leaves nothing to read in
    // ",".
    for (const Parse& p : parses) EXPECT_EQ(parse_alert_value(p.text), p.value) << p.text;
    // The parser accepts "inf" and "nan" as numbers. Refusing them as levels falls to
    // alert_from_dialog, whose cases below expect an error text for a non-finite level.
    EXPECT_TRUE(std::isinf(*parse_alert_value("inf")));
    EXPECT_TRUE(std::isnan(*parse_alert_value("nan")));

    struct Text {
        double v;
        std::string_view text;
    };
    const Text shown[] = {{123.45, "123.45"},
                          {100.0, "100"},
                          {0.00012, "0.00012"},
                          {-1.5, "-1.5"},
                          {std::numeric_limits<double>::infinity(), ""},
                          {std::nan(""), ""}};
    // Values are written without padding zeros and without an exponent, as 100 and 0.00012 show. A
    // non-finite value gives an empty text, which is how a form without a level looks.
    for (const Text& t : shown) EXPECT_EQ(alert_value_text(t.v), t.text) << t.v;

    struct Hook {
        std::string_view url;
        bool ok;
    };
    // What the delivery worker refuses: plain http, "httpx:", a bare scheme.
    const Hook hooks[] = {{"", true},
                          {"   ", true},
                          {"https://x.test/h", true},
                          {"  https://x", true},
                          {"HTTPS://x", true},
                          {"http://x.test", false},
                          {"httpx:", false},
                          {"httpx://x", false},
                          {"https://", false},
                          {"ftp://x.test", false},
                          {"htt", false}};
    // The function returns something when there is a problem, hence the negation. A blank text
    // means no webhook and passes; leading spaces and an upper-case scheme are accepted too.
    for (const Hook& h : hooks) EXPECT_EQ(!engine::webhook_address_problem(h.url), h.ok) << h.url;
}

TEST(AlertDialogValues, AGreyedChannelNamesTheSettingsPageThatHoldsItsForm) {
    constexpr std::string_view kPrefix = "Set it up in Settings \u203a ";
    // The page name is cut off by the length of this prefix, so the cut below is meaningful only
    // once the text is known to start with it.
    ASSERT_TRUE(kChannelNotSetUp.starts_with(kPrefix));
    const std::string_view page = kChannelNotSetUp.substr(kPrefix.size());
    // Looking the name up among the real page names makes this fail if a page is renamed and the
    // hint is not.
    EXPECT_NE(std::ranges::find(kSettingsPageNames, page), kSettingsPageNames.end()) << page;
    EXPECT_EQ(page, "General");
}

TEST(AlertDialogSave, TheFormBecomesAnAlertOrSaysWhyNot) {
    AlertDialog d;
    // One source of each kind, so that the selected index in a case also picks which rules apply.
    // All that take an operator hold Crossing, which shows that the form's own operator replaces
    // it in the result.
    d.sources = {{condition::Price{AlertOp::Crossing, 1.0}, "Price: X"},
                 {condition::Plot{4, "T", 2, "T C", AlertOp::Crossing, std::nullopt}, "T: C"},
                 {condition::Line{AlertOp::Crossing, 0, 5.0, 1, 5.0, true, 3}, "Drawing"},
                 {condition::Script{4, "T", std::string("Breakout")}, "T: Breakout"}};
    d.op = AlertOp::GreaterThan;
    d.value = 42.0;
    const std::int64_t now = 1'000'000;
    struct Case {
        std::size_t selected;
        double value;
        bool compare_with_price;
        bool expires;
        std::string webhook;
        // Holds either the condition the form should become or the error text it should give.
        std::variant<engine::Condition, std::string_view> want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // A price needs a finite level. A plot needs one too, unless it is compared with the price,
    // and then its level is left empty even when 42 stands in the form. A line and a script
    // condition take no level, so infinity in the form does no harm there.
    const Case cases[] = {
        {0, 42.0, false, false, "", condition::Price{AlertOp::GreaterThan, 42.0}},
        {0, inf, false, false, "", kEnterPrice},
        {0, 42.0, false, false, "ftp://x", kWebhookNeedsHttps},
        {0, 42.0, false, false, "http://hooks.example/x", kWebhookNeedsHttps},
        {0, 42.0, false, false, "httpx:", kWebhookNeedsHttps},
        {1, 42.0, true, false, "", condition::Plot{4, "T", 2, "T C", AlertOp::GreaterThan, std::nullopt}},
        {1, 42.0, false, true, "", condition::Plot{4, "T", 2, "T C", AlertOp::GreaterThan, 42.0}},
        {1, inf, false, false, "", kEnterValue},
        {1, std::nan(""), false, false, "", kEnterValue},
        {1, inf, true, false, "", condition::Plot{4, "T", 2, "T C", AlertOp::GreaterThan, std::nullopt}},
        {2, inf, false, false, "", condition::Line{AlertOp::GreaterThan, 0, 5.0, 1, 5.0, true, 3}},
        {3, inf, false, false, "", condition::Script{4, "T", std::string("Breakout")}},
    };
    // One form serves all the cases, so each field that a case varies is set again every time and
    // nothing carries over from the case before.
    for (const Case& c : cases) {
        d.selected = c.selected;
        d.value = c.value;
        d.compare_with_price = c.compare_with_price;
        d.expires_on = c.expires;
        d.alert.webhook = c.webhook;
        const auto got = alert_from_dialog(d, now);
        if (const auto* want = std::get_if<engine::Condition>(&c.want)) {
            ASSERT_TRUE(got) << got.error();
            EXPECT_EQ(got->condition, *want) << engine::alert_condition_text(*want);
            // Expiry is 30 days from now in milliseconds: 30 x 86,400,000 = 2,592,000,000, plus
            // the 1,000,000 of now. That is more than a 32-bit int holds, hence the LL.
            EXPECT_EQ(got->expires, c.expires ? std::optional<std::int64_t>(now + 30 * 86'400'000LL) : std::nullopt);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), std::get<std::string_view>(c.want));
        }
    }
}

// Takes a pointer to the member to fill, so one helper can ask for a toggle, an edit or a removal.
// The other slots stay as a new AlertListActions has them.
AlertListActions actions_of(std::optional<std::int64_t> AlertListActions::*slot, std::int64_t id) {
    AlertListActions a;
    a.*slot = id;
    return a;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own harness. The
// constructor installs the app's frame update as the frame body, so that frame() runs it and the
// dialogs opened by a test can be drawn and clicked.
struct AlertDialogInTheWindow : ::testing::Test {
    testing_util::AppHarness h;
    AlertDialogInTheWindow() { h.app->frame_body = &app_frame_update; }
    void frame() { h.frames.app_frame(*h.app); }
    void click(Vec2 p) {
        testing_util::click_at(h.frames, p, [&] { frame(); });
    }
    // Returns null when no dialog is open or the open one has no alert form. The form belongs to
    // the modal, so the pointer is stale once the dialog closes; the tests call this again after
    // each press and do not keep the result.
    AlertDialog* form() {
        if (!h.app->modal) return nullptr;
        auto* f = dialog_state<AlertDialogFrame>(*h.app->modal);
        return f ? f->form.get() : nullptr;
    }
    // Draws three frames so that the button's rectangle is known, then clicks its centre: edges at
    // 100 and 180 give 140. False means there was no form or no button to press. True says that
    // the click was made, not that the alert was saved, so callers check the outcome themselves.
    bool press_primary() {
        for (int i = 0; i < 3; ++i) frame();
        AlertDialog* d = form();
        if (!d || !d->primary_button) return false;
        const auto& b = *d->primary_button;
        click({(b[0] + b[2]) * 0.5f, (b[1] + b[3]) * 0.5f});
        return true;
    }
};

TEST_F(AlertDialogInTheWindow, APriceAlertIsCreatedPausedEditedAndDeleted) {
    App& app = *h.app;
    open_price_alert_dialog(app, 123.25);
    ASSERT_TRUE(form());
    EXPECT_EQ(form()->sources.front().label.rfind("Price: ", 0), 0u);
    EXPECT_EQ(form()->value, 123.25);
    ASSERT_TRUE(press_primary());
    EXPECT_FALSE(app.modal) << "a stored alert closes the dialog";
    ASSERT_EQ(app.alerts.runtime.alerts.size(), 1u);
    // A copy, because the actions below change the list's entry and in the end remove it, while
    // the id is still needed.
    const engine::Alert stored = app.alerts.runtime.alerts[0].alert;
    EXPECT_EQ(stored.symbol, app.active_slot.chart.symbol.id);
    EXPECT_EQ(stored.condition, engine::Condition(condition::Price{AlertOp::Crossing, 123.25}));
    EXPECT_EQ(engine::load_alert_runtime(store_write_for_tests(), app.workspace, {}).alerts.size(), 1u)
        << "it is in the store";
    EXPECT_EQ(alert_status(stored, 0), "Active");

    apply_alert_list_actions(store_write_for_tests(), app, actions_of(&AlertListActions::toggle, stored.id));
    EXPECT_FALSE(app.alerts.runtime.alerts[0].alert.active);
    EXPECT_EQ(alert_status(app.alerts.runtime.alerts[0].alert, 0), "Stopped");

    apply_alert_list_actions(store_write_for_tests(), app, actions_of(&AlertListActions::edit, stored.id));
    ASSERT_TRUE(form());
    // The form carries the stored alert's id. Saving it therefore replaces that alert, and the
    // list still holds one entry after the rename.
    EXPECT_EQ(form()->alert.id, stored.id);
    EXPECT_EQ(form()->value, 123.25) << "a price alert shows its own level";
    form()->alert.name = "Renamed";
    ASSERT_TRUE(press_primary());
    EXPECT_FALSE(app.modal);
    ASSERT_EQ(app.alerts.runtime.alerts.size(), 1u);
    EXPECT_EQ(app.alerts.runtime.alerts[0].alert.name, "Renamed");

    apply_alert_list_actions(store_write_for_tests(), app, actions_of(&AlertListActions::remove, stored.id));
    // A removal has to reach both the list in memory and the store, otherwise the alert would be
    // back at the next load.
    EXPECT_TRUE(app.alerts.runtime.alerts.empty());
    EXPECT_TRUE(engine::load_alert_runtime(store_write_for_tests(), app.workspace, {}).alerts.empty());
}

// What the user sees of the form's typography: every field's label is in
// the medium face in the weak text colour, and the two rules between the
// sections run across the form's whole width, not inset from its edges.
TEST_F(AlertDialogInTheWindow, FieldLabelsAreInTheMediumFaceAndTheRulesCrossTheWholeForm) {
    App& app = *h.app;
    open_price_alert_dialog(app, 100.0);
    ASSERT_TRUE(form());
    form()->alert.webhook = "https://example.com/hook";
    RecordingPainter painter;
    float left = 0.0f, width = 0.0f;
    // The recording is cleared before each pass, so the checks see the shapes of the last one,
    // drawn after the layout has had two frames to settle.
    for (int i = 0; i < 3; ++i) {
        painter.clear();
        h.frames.frame([&] {
            // Both are read before the body is drawn, since drawing moves the cursor and would
            // change them.
            left = ImGui::GetCursorScreenPos().x;
            width = ImGui::GetContentRegionAvail().x;
            // The body is drawn directly with the recording painter in its environment, so the
            // recording holds the form's shapes and not those of the rest of the app.
            DialogEnv env{h.frames.ui(), h.frames.fonts(), app.theme.theme, &painter};
            auto* f = dialog_state<AlertDialogFrame>(*app.modal);
            ASSERT_TRUE(f);
            alert_dialog_body(store_write_for_tests(), *f, app, env);
        });
    }
    const ThemePalette& p = app.theme.theme;
    for (std::string_view label :
         {"Watch", "When it's", "Value", "Trigger", "Expires", "Name", "Message", "Notify me", "Webhook URL"}) {
        // Finds the first recorded text that equals the label exactly, or null, which the check
        // below catches before the shape is read.
        const auto* t = [&]() -> const RecordingPainter::Shape* {
            for (const auto* s : painter.of_kind(RecordingPainter::Kind::Text))
                if (s->text == label) return s;
            return nullptr;
        }();
        ASSERT_NE(t, nullptr) << label;
        EXPECT_EQ(t->font.family, FontFamily::Medium) << label;
        EXPECT_FLOAT_EQ(t->font.size, 12.5f) << label;
        EXPECT_EQ(t->colour, p[kWeakText]) << label;
    }
    const auto rules = painter.of_kind(RecordingPainter::Kind::Line);
    ASSERT_EQ(rules.size(), 2u);
    for (const auto* r : rules) {
        EXPECT_FLOAT_EQ(r->points[0].x, left);
        EXPECT_FLOAT_EQ(r->points[1].x, left + width);
        EXPECT_EQ(r->colour, p[kBorder]);
    }
    // The rules are recorded from top to bottom, as two separate lines and not one drawn twice.
    EXPECT_LT(rules[0]->points[0].y, rules[1]->points[0].y);
}

// Typed into the value field, text that is no number is refused whole (not
// its first number, 4.1): the field says so and Create stores nothing until
// the text is a number.
TEST_F(AlertDialogInTheWindow, AValueThatIsNoNumberIsRefusedAndCreateWaitsForOne) {
    App& app = *h.app;
    test::UiDriver ui(h.frames, [&] { frame(); });
    open_price_alert_dialog(app, 199.24);
    ui.step(3);
    // Selects the old text first, so that typing replaces it. Without that the new characters
    // would be added to the 199.24 the field opened with.
    const auto type_value = [&](std::string_view text) {
        ASSERT_TRUE(ui.click("alert-value"));
        ui.press(ImGuiKey_A, ImGuiMod_Ctrl);
        ui.type(text, 2);
    };
    type_value("4.1.5");
    EXPECT_TRUE(ui.find("Enter a number.")) << "the field says why";
    ASSERT_TRUE(ui.click("Create"));
    // The dialog must still be open and the list and the store both empty: the refused text may
    // not save the old level 199.24 in its place.
    ASSERT_TRUE(form()) << "Create stays off";
    EXPECT_TRUE(app.alerts.runtime.alerts.empty());
    EXPECT_TRUE(engine::load_alert_runtime(store_write_for_tests(), app.workspace, {}).alerts.empty());

    type_value("4.15");
    EXPECT_FALSE(ui.find("Enter a number."));
    ASSERT_TRUE(ui.click("Create"));
    EXPECT_FALSE(app.modal) << "a number lets it be stored";
    ASSERT_EQ(app.alerts.runtime.alerts.size(), 1u);
    EXPECT_EQ(app.alerts.runtime.alerts[0].alert.condition,
              engine::Condition(condition::Price{AlertOp::Crossing, 4.15}));
}

TEST_F(AlertDialogInTheWindow, ThePlusByThePriceAxisOpensThePriceAlertAtThePointersPrice) {
    App& app = *h.app;
    for (int i = 0; i < 5; ++i) frame();
    const auto& m = app.active_slot.ui.main_pane_rect;
    // The pane's rectangle is left, top, right, bottom. This makes sure it has been laid out with
    // some height before a point inside it is worked out.
    ASSERT_GT(m[3], m[1]);
    const auto& bars = app.active_slot.chart.bars;
    ASSERT_FALSE(bars.empty());
    // Ten pixels inside the pane's right edge, halfway down, which is where the + is expected.
    click({m[2] - 10.0f, (m[1] + m[3]) * 0.5f});
    ASSERT_TRUE(form()) << "the + opened the alert dialog";
    EXPECT_EQ(form()->selected, 0u);
    // The level is a price within the chart's visible range.
    double lo = bars.back().low, hi = bars.back().high;
    for (const auto& b : bars) {
        lo = std::min(lo, b.low);
        hi = std::max(hi, b.high);
    }
    // The bounds leave one full range of slack on either side, as the pane shows more than the
    // bars themselves. Bars between 100 and 110 would accept a level between 90 and 120.
    EXPECT_GT(form()->value, lo - (hi - lo));
    EXPECT_LT(form()->value, hi + (hi - lo));
}

TEST_F(AlertDialogInTheWindow, AFailedStoreKeepsTheDialogOpenWithTheMessage) {
    App& app = *h.app;
    // Makes SQLite abort each insert into the alerts table with a known message, so the test can
    // follow that message into the form.
    ASSERT_TRUE(
        app.workspace.db(store_write_for_tests())
            .exec("CREATE TRIGGER refuse BEFORE INSERT ON alerts BEGIN SELECT RAISE(ABORT, 'refused here'); END;"));
    open_price_alert_dialog(app, 10.0);
    ASSERT_TRUE(press_primary());
    ASSERT_TRUE(form()) << "the dialog stays";
    EXPECT_NE(form()->error.find("refused here"), std::string::npos) << form()->error;
    // The alert may not appear in memory when the store refused it, or the two would differ until
    // the next load.
    EXPECT_TRUE(app.alerts.runtime.alerts.empty());
}

TEST_F(AlertDialogInTheWindow, AFailedClearKeepsTheLogAndSaysSo) {
    App& app = *h.app;
    app.alerts.runtime.log.push_front(engine::Fired{1, "A", "X:Y", 5, "m"});
    // A SQLite trigger runs once for each affected row, so it can refuse the clear only if the
    // table holds a row. The append below supplies one; the entry pushed above is in memory alone.
    ASSERT_TRUE(
        app.workspace.db(store_write_for_tests())
            .exec("CREATE TRIGGER keep_log BEFORE DELETE ON alert_log BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
    ASSERT_TRUE(core::append_alert_log(store_write_for_tests(), app.workspace, 1, 5,
                                       R"({"alert_id":1,"name":"A","symbol":"X:Y","time":5,"message":"m"})"));
    const std::size_t notes = app.notes.list.size();
    EXPECT_FALSE(clear_alert_log(store_write_for_tests(), {app.alerts.runtime, app.workspace, app.notes}));
    EXPECT_EQ(app.alerts.runtime.log.size(), 1u);
    // Exactly one note more than before the call tells the user that the clear failed.
    EXPECT_EQ(app.notes.list.size(), notes + 1);
    // With the trigger gone the same call succeeds, and now both the log in memory and the stored
    // one must be empty.
    ASSERT_TRUE(app.workspace.db(store_write_for_tests()).exec("DROP TRIGGER keep_log;"));
    EXPECT_TRUE(clear_alert_log(store_write_for_tests(), {app.alerts.runtime, app.workspace, app.notes}));
    EXPECT_TRUE(app.alerts.runtime.log.empty());
    EXPECT_TRUE(engine::load_alert_runtime(store_write_for_tests(), app.workspace, {}).log.empty());
}

// The "+" by the price axis reads a level off the pointer's height: it is
// rounded to the symbol's tick. A study's alert compares with a level of the
// study, starting at its plot's last value, not with the price.
TEST_F(AlertDialogInTheWindow, LevelsStartAtATickAndAStudysAtItsLastValue) {
    App& app = *h.app;
    Chart& chart = app.active_slot.chart;
    chart.symbol.tick_size = 0.01;
    open_price_alert_dialog(app, 175.50259763);
    ASSERT_TRUE(form());
    // 175.50259763 is about 17550.26 ticks of 0.01; the nearest whole tick, 17550, gives 175.50.
    EXPECT_NEAR(form()->value, 175.5, 1e-9);
    // Closes the dialog so that the next one opened starts from a new form.
    app.modal.reset();
    const std::uint64_t uid = add_study_with_defaults(chart, *series::find_builtin("rsi"), {});
    // The last value is not a number, so the level has to come from the one before it, 48.5.
    find_study(chart, uid)->instance.outputs.values = {{40.0, 48.5, std::nan("")}};
    open_study_alert_dialog(app, uid);
    ASSERT_TRUE(form());
    EXPECT_FALSE(form()->compare_with_price);
    EXPECT_EQ(form()->value, 48.5);
    app.modal.reset();
    // At the decimals the legend writes an RSI with, not eight.
    find_study(chart, uid)->instance.outputs.values = {{40.0, 64.11403797, std::nan("")}};
    open_study_alert_dialog(app, uid);
    ASSERT_TRUE(form());
    EXPECT_NEAR(form()->value, 64.11, 1e-9);
    app.modal.reset();
    // A level of 0 is a level: the price that comes after the dialog opened
    // goes to the price entry, not into the study's "Value".
    chart.bars.clear();
    // At the legend's two decimals 0.001 becomes 0.00, so the dialog opens with a real level of 0
    // while the empty chart has no price.
    find_study(chart, uid)->instance.outputs.values = {{0.001}};
    open_study_alert_dialog(app, uid);
    ASSERT_TRUE(form());
    EXPECT_EQ(form()->value, 0.0);
    // Now a price arrives while the dialog is open. The frame drawn next has to tell a level of 0
    // from a missing one: the price entry takes 101.5 and the study's level stays.
    chart.bars = {series::Bar{1700000000000, 101.5, 101.5, 101.5, 101.5, 1}};
    h.frames.frame([&] {
        DialogEnv env{h.frames.ui(), h.frames.fonts(), app.theme.theme, nullptr};
        auto* f = dialog_state<AlertDialogFrame>(*app.modal);
        ASSERT_TRUE(f);
        alert_dialog_body(store_write_for_tests(), *f, app, env);
    });
    ASSERT_TRUE(form());
    EXPECT_EQ(form()->value, 0.0);
    EXPECT_EQ(std::get<condition::Price>(form()->sources.front().condition).value, 101.5);
}

TEST_F(AlertDialogInTheWindow, APlotAlertFollowsItsStudysInputsUntilTheStudyGoes) {
    App& app = *h.app;
    Chart& chart = app.active_slot.chart;
    const std::uint64_t uid = add_study_with_defaults(chart, *series::find_builtin("rsi"), {});
    open_study_alert_dialog(app, uid);
    ASSERT_TRUE(form());
    ASSERT_TRUE(std::holds_alternative<condition::Plot>(form()->sources[form()->selected].condition));
    form()->compare_with_price = false;
    form()->value = 70.0;
    // Marks the 70 as the user's own level, as if it had been typed, since the form is filled here
    // without going through the field.
    form()->value_typed = true;
    ASSERT_TRUE(save_alert_dialog(store_write_for_tests(), app, *form()));
    const engine::Alert& stored = app.alerts.runtime.alerts.back().alert;
    ASSERT_TRUE(stored.study_spec);
    EXPECT_EQ(stored.study_spec->id, "rsi");
    // The inputs are compared as compact JSON, where an integer is written with its kind: length
    // 14 appears as {"Int":14}.
    const std::string before = base::json::to_compact(stored.study_spec->inputs);
    EXPECT_NE(before.find("\"length\":{\"Int\":14}"), std::string::npos) << before;

    // A copy of the inputs is changed and handed to the rebuild. The alert holds inputs of its
    // own, and the sync below has to bring them from 14 to 21 and save them.
    series::Inputs changed = find_study(chart, uid)->instance.inputs;
    changed.values["length"] = std::int64_t(21);
    ASSERT_TRUE(rebuild_study_inputs(chart, uid, changed));
    sync_alert_specs(store_write_for_tests(), alerts_context(app));
    const std::string after = base::json::to_compact(app.alerts.runtime.alerts.back().alert.study_spec->inputs);
    EXPECT_NE(after.find("\"length\":{\"Int\":21}"), std::string::npos) << after;
    const auto reloaded = engine::load_alert_runtime(store_write_for_tests(), app.workspace, {});
    EXPECT_EQ(reloaded.alerts.back().alert.study_spec, app.alerts.runtime.alerts.back().alert.study_spec) << "saved";

    // The sync now finds no study to copy from. It must leave the alert's inputs at 21, not clear
    // them.
    remove_study(chart, uid);
    sync_alert_specs(store_write_for_tests(), alerts_context(app));
    EXPECT_EQ(base::json::to_compact(app.alerts.runtime.alerts.back().alert.study_spec->inputs), after)
        << "a study that went keeps the alert's last inputs";
}

TEST(AlertStatus, RulesInOrderAndTheStatusLine) {
    engine::Alert a;
    a.symbol = "BINANCE:BTCUSDT";
    EXPECT_EQ(alert_display_name(a), "BTCUSDT");
    a.expires = 100;
    // The expiry time itself already counts as expired. The same alert is active again as soon as
    // the expiry is cleared, so expiry is judged before the active flag.
    EXPECT_EQ(alert_status(a, 100), "Expired");
    a.expires.reset();
    EXPECT_EQ(alert_status(a, 100), "Active");
    a.active = false;
    a.fired = 1;
    // An inactive alert that has fired reads as triggered under the default frequency. Once it is
    // set to once per bar, the same alert reads as stopped, so the frequency decides between the
    // two.
    EXPECT_EQ(alert_status(a, 100), "Triggered");
    a.freq = engine::AlertFreq::OncePerBar;
    EXPECT_EQ(alert_status(a, 100), "Stopped");
    a.active = true;
    a.fired = 3;
    EXPECT_EQ(alert_status_line(a, 100), "Active \u00b7 Once per bar \u00b7 fired 3\u00d7");
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// Choosing a study in "Watch" gives "Value" the study's last value at the
// decimals its legend shows, not the stock's price (an RSI is never near it);
// going back to the price gives the price again, and a level the user typed
// stays whatever is chosen.
TEST_F(AlertDialogInTheWindow, TheValueFollowsWhatIsWatchedUntilTyped) {
    App& app = *h.app;
    test::UiDriver ui(h.frames, [&] { frame(); });
    // Waits for a good run of bars, since an RSI has no values for the first ones.
    ASSERT_TRUE(test::wait_until([&] {
        ui.step();
        return app.active_slot.chart.bars.size() > 100;
    }));
    Chart& chart = app.active_slot.chart;
    const std::uint64_t uid = add_study_with_defaults(chart, *series::find_builtin("rsi"), {});
    ASSERT_TRUE(test::wait_until([&] {
        ui.step();
        const StudyEntry* s = find_study(chart, uid);
        // The study has caught up when its first plot has one value for each bar of the chart.
        return s && !s->instance.outputs.values.empty() && s->instance.outputs.values[0].size() == chart.bars.size();
    }));
    // The live chart moves on: the RSI's last value as the dialog opens.
    const std::vector<double>& rsi = find_study(chart, uid)->instance.outputs.values[0];
    // Searches from the end for the newest finite value. It is copied before the next frame,
    // because the outputs may change as the chart moves on.
    const auto newest = std::find_if(rsi.rbegin(), rsi.rend(), [](double v) { return std::isfinite(v); });
    ASSERT_NE(newest, rsi.rend());
    const double last = *newest;
    open_alert_dialog(app, std::nullopt);
    ui.step(3);
    ASSERT_TRUE(form());
    // Kept from the form itself, so that going back to the price later can be compared with
    // exactly what the dialog first showed.
    const double price = form()->value;
    ASSERT_GT(price, 0.0);
    auto watch = [&](std::string_view entry) {
        // A copy of the logged control, because the list of items belongs to the last drawn frame
        // and the click below draws more of them.
        std::optional<LoggedItem> face;
        for (const LoggedItem& item : ui.items())
            if (item.window.find("##alert-form") != std::string::npos) {
                face = item;  // the first control of the form
                break;
            }
        ASSERT_TRUE(face);
        ui.click_at(*test::UiDriver::reachable_point(*face));
        // The first click opened the drop-down, and this one picks the entry by its label from
        // what is now on screen.
        ASSERT_TRUE(ui.click(entry)) << entry;
        ui.step(2);
    };
    // Named as the legend names the study.
    watch(study_title(*find_study(chart, uid), true) + ": RSI");
    ASSERT_TRUE(std::holds_alternative<condition::Plot>(form()->sources[form()->selected].condition));
    // Rounding to two decimals moves a value by 0.005 at most; the extra 1e-9 covers
    // floating-point error.
    EXPECT_NEAR(form()->value, last, 0.005 + 1e-9) << "the RSI's own level, not the price " << price;
    ASSERT_TRUE(form()->value_text);
    const std::string& text = *form()->value_text;
    const auto point = text.find('.');
    // Counts the characters after the point: "48.53" has length 5 with the point at 2, so 5 - 2 -
    // 1 = 2. A text without a point has no decimals.
    EXPECT_LE(point == std::string::npos ? 0 : text.size() - point - 1, 2u) << text << " has the legend's decimals";
    watch("Price: BTCUSDT");
    EXPECT_EQ(form()->value, price);
    EXPECT_EQ(form()->value_text, alert_value_text(price));
    // A level typed by the user belongs to the user.
    form()->value = 70.0;
    form()->value_text = "70";
    // Without this flag the 70 would count as a level the dialog filled in, and choosing the study
    // would replace it.
    form()->value_typed = true;
    // Named as the legend names the study.
    watch(study_title(*find_study(chart, uid), true) + ": RSI");
    EXPECT_EQ(form()->value, 70.0);
    EXPECT_EQ(form()->value_text, "70");
}

// Tab walks the whole dialog in reading order, one field at a time: the
// form's drop-downs and fields (not the form as one block), then its buttons.
TEST_F(AlertDialogInTheWindow, TabReachesEveryFieldInReadingOrder) {
    App& app = *h.app;
    test::UiDriver ui(h.frames, [&] { frame(); });
    open_price_alert_dialog(app, 199.24);
    ui.step(3);
    ASSERT_TRUE(form());
    std::vector<LoggedItem> reached;
    // Tab goes round in a circle, so the walk ends when it is back at the first control. The limit
    // of 40 presses ends it even if that does not happen.
    for (int i = 0; i < 40; ++i) {
        ui.press(ImGuiKey_Tab, 0, 2);
        // Dear ImGui keeps the id of the control that has the keyboard focus here; looking it up
        // among the logged items gives its key, label and rectangle.
        const ImGuiID nav = ImGui::GetCurrentContext()->NavId;
        const auto it = std::ranges::find_if(ui.items(), [&](const LoggedItem& item) { return item.id == nav; });
        ASSERT_NE(it, ui.items().end()) << "Tab went to no control of the dialog";
        if (!reached.empty() && reached.front().id == it->id) break;
        reached.push_back(*it);
    }
    // Gives a control's position in the walk, or -1 if Tab did not reach it. A name may match the
    // key, the key with "##" before it, or the trimmed label, as "Cancel" and "Create" do.
    const auto place = [&](std::string_view key) {
        const auto at = std::ranges::find_if(reached, [&](const LoggedItem& r) {
            return r.key == key || r.key == "##" + std::string(key) || base::trim(r.label) == key;
        });
        return at == reached.end() ? -1 : int(at - reached.begin());
    };
    for (const std::string_view key : {"alert-watch", "alert-op", "alert-value", "alert-freq", "check:alert-expires",
                                       "alert-name", "alert-webhook", "Cancel", "Create"})
        EXPECT_GE(place(key), 0) << key << " is never reached; Tab walks " << [&] {
            std::string walk;
            for (const LoggedItem& r : reached) walk += " [" + r.key + "|" + r.label + "]";
            return walk;
        }();
    EXPECT_LT(place("alert-watch"), place("alert-op"));
    EXPECT_LT(place("alert-op"), place("alert-value"));
    EXPECT_LT(place("alert-value"), place("alert-freq"));
    EXPECT_LT(place("alert-name"), place("Cancel"));
    EXPECT_LT(place("Cancel"), place("Create"));
    // Reading order: from the first control after the close button, each one
    // lies below the one before or to its right on the same line.
    const int first = place("alert-watch");
    ASSERT_GE(first, 0);
    for (std::size_t k = std::size_t(first) + 1; k < reached.size(); ++k) {
        const Rect a = reached[k - 1].rect, b = reached[k].rect;
        // Two controls share a line when their heights overlap: 10 to 30 and 12 to 32 do, 10 to 30
        // and 40 to 60 do not.
        const bool same_line = b.min.y < a.max.y && a.min.y < b.max.y;
        // On the same line the next control has to start at the right edge of the one before, with
        // a pixel of slack. Otherwise its top may not lie above the other's top.
        EXPECT_TRUE(same_line ? b.min.x >= a.max.x - 1.0f : b.min.y >= a.min.y)
            << reached[k - 1].key << " then " << reached[k].key;
    }
}

}  // namespace
}  // namespace orv::app
