// Alerts keep the study, plot and drawing they were made for through every
// change a user makes to charts: generated sequences of adds, removes,
// reorders, saves, restarts, layout loads, symbol changes and export/import
// round trips, imports merged from another workspace, each step followed by the window's own matching and the sync
// that rewrites stored alerts.
#include "app/alerts/alert_dialog.hpp"
#include "app/alerts/alerts.hpp"
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/chart/mod/drawing_doc.hpp"
#include "app/chart/mod/saved_doc.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/layout_ops.hpp"
#include "core/db.hpp"
#include "core/export/merge.hpp"
#include "core/catalogues.hpp"
#include "core/timeframe.hpp"
#include "engine/alerts/alert_doc.hpp"
#include "engine/alerts/alert_plot.hpp"
#include "series/builtins/catalog.hpp"
#include "tests/app/chart_test_util.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <map>
#include <set>
#include <ostream>
#include <string>
#include <vector>

namespace orv::app::alert_refs {

enum class Kind : std::uint8_t {
    AddStudy,
    RemoveStudy,
    Reorder,
    MakePlotAlert,
    AddDrawing,
    RemoveDrawing,
    MakeLineAlert,
    Save,
    Restart,
    LoadLayout,
    ChangeSymbol,
    ExportImport,
    MergeImport,
};

struct Step {
    Kind kind = Kind::Save;
    int chart = 0;  // which of the two charts
    int a = 0;      // which study, drawing, catalogue pick or symbol
    int b = 0;      // a reorder's other study; a plot alert's plot
    // A merge import's file, an item each: a copy of a stored drawing, a
    // drawing of its own with a small id, or a line alert (for one of the
    // file's drawings or for one the file does not hold).
    std::vector<int> file;
};

inline void showValue(const Step& s, std::ostream& os) {
    static constexpr const char* names[] = {
        "AddStudy", "RemoveStudy", "Reorder",    "MakePlotAlert", "AddDrawing",   "RemoveDrawing", "MakeLineAlert",
        "Save",     "Restart",     "LoadLayout", "ChangeSymbol",  "ExportImport", "MergeImport"};
    os << names[std::size_t(s.kind)] << "(chart " << s.chart << ", " << s.a << ", " << s.b;
    if (s.kind == Kind::MergeImport) {
        os << ", file";
        for (int x : s.file) os << " " << x;
    }
    os << ")";
}

}  // namespace orv::app::alert_refs

namespace rc {
template <>
struct Arbitrary<orv::app::alert_refs::Step> {
    static Gen<orv::app::alert_refs::Step> arbitrary() {
        using orv::app::alert_refs::Kind;
        using orv::app::alert_refs::Step;
        return gen::build<Step>(
            gen::set(&Step::kind,
                     gen::element(Kind::AddStudy, Kind::RemoveStudy, Kind::Reorder, Kind::MakePlotAlert,
                                  Kind::AddDrawing, Kind::RemoveDrawing, Kind::MakeLineAlert, Kind::Save, Kind::Restart,
                                  Kind::LoadLayout, Kind::ChangeSymbol, Kind::ExportImport, Kind::MergeImport)),
            gen::set(&Step::chart, gen::inRange(0, 2)), gen::set(&Step::a, gen::inRange(0, 4)),
            gen::set(&Step::b, gen::inRange(0, 3)),
            gen::set(&Step::file,
                     gen::resize(8, gen::container<std::vector<int>>(gen::resize(100, gen::inRange(0, 32))))));
    }
};
}  // namespace rc

namespace orv::app::alert_refs {
namespace {

// The studies a step may add: two RSIs apart only in their length, so that
// one study standing in for another is seen.
struct Pick {
    const char* id;
    std::int64_t length;  // 0: the catalogue's
};
constexpr Pick kPicks[] = {{"rsi", 14}, {"rsi", 21}, {"sma", 0}, {"volume", 0}};
constexpr const char* kSymbols[2][2] = {{"BINANCE:BTCUSDT", "NASDAQ:AAPL"}, {"BINANCE:BTCUSDT", "NYSE:IBM"}};
// A symbol's record as the program makes it, in its exchange's zone (as a
// stored record also reads).
core::Symbol record_of(const char* id) { return test::symbol_of(id, 0.01, std::string(core::exchange_time_zone(id))); }

// What the sequence made an alert for, apart from the program's own records.
struct Made {
    int study = -1;      // the model's name of its study (plot alerts)
    int drawing = -1;    // ... of its drawing (line alerts)
    std::string stored;  // its stored text as made: nothing but the sequence may change it
    std::optional<engine::StudySpec> spec;
    std::uint64_t plot = 0;
};

struct World {
    std::vector<Chart> charts;
    // The model's names of each chart's studies and drawings, in the chart's order.
    std::vector<std::vector<int>> studies{2}, drawings{2};
    int next_name = 1;
    std::vector<engine::Alert> alerts;
    std::vector<Made> made;
    // The workspace.
    std::vector<std::string> layout;
    std::vector<std::vector<int>> saved_studies{2};
    std::map<std::string, std::string> drawing_rows;
    std::map<std::string, std::vector<int>> saved_drawings;
    std::vector<std::string> alert_rows;

    World() {
        for (int c = 0; c < 2; ++c) {
            Chart chart = new_chart(0, record_of(kSymbols[c][0]), 1, core::TimeUnit::Hour);
            charts.push_back(std::move(chart));
        }
        save();
    }

    std::vector<const Chart*> open() const { return {&charts[0], &charts[1]}; }

    void save() {
        layout.clear();
        for (const Chart& c : charts) layout.push_back(chart_state_to_json(chart_state_of(c)));
        saved_studies = studies;
        store_drawings();
    }
    // Only the first chart draws; its list is the symbol's.
    void store_drawings() {
        drawing_rows[charts[0].symbol.id] = drawings_to_json(charts[0].drawings);
        saved_drawings[charts[0].symbol.id] = drawings[0];
    }
    void read_drawings() {
        const std::string& symbol = charts[0].symbol.id;
        std::vector<Drawing> list;
        if (const auto it = drawing_rows.find(symbol); it != drawing_rows.end()) {
            auto read = drawings_from_json(it->second);
            RC_ASSERT(read.has_value());
            list = std::move(*read);
        }
        set_chart_drawings(charts[0], std::move(list));
        std::vector<engine::AlertEntry> entries;
        for (const engine::Alert& a : alerts) entries.push_back({a});
        keep_alert_drawing_ids(charts[0], entries);
        drawings[0] = saved_drawings[symbol];
    }
    void load_layout() {
        std::vector<ChartState> states;
        for (const std::string& text : layout) {
            auto state = read_chart_state(text);
            RC_ASSERT(state.has_value());
            states.push_back(std::move(*state));
        }
        keep_study_keys_apart(states);
        charts.clear();
        for (const ChartState& s : states) charts.push_back(chart_from_state(s));
        studies = saved_studies;
        read_drawings();
    }
    void restart() {
        alerts.clear();
        for (const std::string& row : alert_rows) {
            auto a = engine::read_alert(row);
            RC_ASSERT(a.has_value());
            alerts.push_back(std::move(*a));
        }
        load_layout();
    }
    // The export writes every stored text and the import reads it back into
    // a fresh workspace: each must come back as it went.
    void export_import() {
        for (std::string& row : alert_rows) {
            auto a = engine::read_alert(row);
            RC_ASSERT(a.has_value());
            RC_ASSERT(engine::alert_json(*a) == row);
        }
        for (std::string& text : layout) {
            auto s = read_chart_state(text);
            RC_ASSERT(s.has_value());
            RC_ASSERT(chart_state_to_json(*s) == text);
        }
        restart();
    }

    // Another workspace's drawings and line alerts of one symbol, merged in
    // by the import's own code into a workspace holding what this one stored;
    // the import is applied at the next start.
    void merge_import(int to, const std::vector<int>& items) {
        save();  // the window saves at exit
        const std::string symbol = kSymbols[0][to % 2];
        std::vector<Drawing> stored;
        if (const auto it = drawing_rows.find(symbol); it != drawing_rows.end()) {
            auto read = drawings_from_json(it->second);
            RC_ASSERT(read.has_value());
            stored = std::move(*read);
        }
        std::vector<Drawing> file;
        std::vector<int> file_names;
        std::vector<engine::Alert> file_alerts;
        std::vector<Made> file_made;
        // As another workspace holds them: one drawing to an id, and an id
        // that an alert of a deleted drawing names is not given again.
        std::set<std::uint64_t> taken;
        for (int item : items) {
            const int kind = item % 4, x = item / 4;
            Drawing d;
            int name = 0;
            if (kind == 0 || kind == 1 || kind == 2 || file.empty() || x % 3 == 0) {
                if (kind == 0) {
                    if (stored.empty()) continue;
                    const std::size_t i = std::size_t(x) % stored.size();
                    d = stored[i];
                    name = saved_drawings[symbol][i];
                } else {
                    d.id = std::uint64_t(x % 3 + 1);
                    d.tool = DrawTool::HorizontalLine;
                    d.pts = {Anchor{test::kT0, 1000.0 + next_name}};
                    name = next_name++;
                }
                if (!taken.insert(d.id).second) continue;
                if (kind < 3) {
                    file.push_back(d);
                    file_names.push_back(name);
                    continue;
                }
                // kind 3 here: an alert made for a drawing the file does not hold
            } else {
                const std::size_t i = std::size_t(x) % file.size();
                d = file[i];
                name = file_names[i];
            }
            engine::Alert a;
            a.id = std::int64_t(file_alerts.size()) + 1;
            a.name = "imported " + std::to_string(next_name++);  // no stored alert is the same one
            a.symbol = symbol;
            a.tf = core::format_timeframe(charts[0].tf);
            a.condition = *drawing_line(d, engine::AlertOp::Crossing);
            file_alerts.push_back(std::move(a));
            file_made.push_back(Made{-1, name, {}, std::nullopt, 0});
        }
        // What the stored line alerts of the symbol were made for: the import keeps each.
        std::vector<int> kept;
        for (std::size_t k = 0; k < alerts.size(); ++k)
            if (made[k].drawing >= 0 && alerts[k].symbol == symbol &&
                std::ranges::find(saved_drawings[symbol], made[k].drawing) != saved_drawings[symbol].end())
                kept.push_back(made[k].drawing);

        test::TempDir dir;
        auto db = core::open_workspace_db(dir.path());
        RC_ASSERT(db.has_value());
        for (const auto& [sym, json] : drawing_rows) {
            auto put = core::Statement::prepare(*db, "INSERT INTO drawings (symbol, json) VALUES (?1, ?2)");
            RC_ASSERT(put.has_value());
            put->bind(1, std::string_view(sym));
            put->bind(2, std::string_view(json));
            RC_ASSERT(put->run().has_value());
        }
        for (std::size_t k = 0; k < alert_rows.size(); ++k) {
            auto put = core::Statement::prepare(*db, "INSERT INTO alerts (id, json) VALUES (?1, ?2)");
            RC_ASSERT(put.has_value());
            put->bind(1, std::int64_t(k) + 1);
            put->bind(2, std::string_view(alert_rows[k]));
            RC_ASSERT(put->run().has_value());
        }
        core::Alerts section;
        for (const engine::Alert& a : file_alerts) section.rows.push_back(engine::alert_json(a));
        const std::vector<core::DrawingRow> rows{{symbol, drawings_to_json(file)}};
        {
            auto tx = core::Transaction::begin(*db);
            RC_ASSERT(tx.has_value());
            core::MergeState state;
            const core::MergeOptions merge{false, false};
            RC_ASSERT(core::merge_sections(*db, core::Section::Drawings, core::write_section_record(rows), merge, state)
                          .has_value());
            RC_ASSERT(
                core::merge_sections(*db, core::Section::Alerts, core::write_section_record(section), merge, state)
                    .has_value());
            RC_ASSERT(tx->commit().has_value());
        }
        auto lists = core::Statement::prepare(*db, "SELECT symbol, json FROM drawings");
        RC_ASSERT(lists.has_value());
        drawing_rows.clear();
        while (lists->step().value_or(false)) drawing_rows[lists->column_text(0)] = lists->column_text(1);
        // The model's names of the symbol's stored drawings, from their levels.
        auto merged = drawings_from_json(drawing_rows[symbol]);
        RC_ASSERT(merged.has_value());
        saved_drawings[symbol].clear();
        for (const Drawing& d : *merged) saved_drawings[symbol].push_back(int(d.pts.front().p - 1000.0));
        for (int name : file_names)
            RC_ASSERT(std::ranges::find(saved_drawings[symbol], name) != saved_drawings[symbol].end());
        for (int name : kept)
            RC_ASSERT(std::ranges::find(saved_drawings[symbol], name) != saved_drawings[symbol].end());
        auto rows_now = core::Statement::prepare(*db, "SELECT json FROM alerts ORDER BY id");
        RC_ASSERT(rows_now.has_value());
        std::vector<std::string> now;
        while (rows_now->step().value_or(false)) now.push_back(rows_now->column_text(0));
        RC_ASSERT(now.size() == alert_rows.size() + file_alerts.size());
        for (std::size_t j = 0; j < file_made.size(); ++j) {
            file_made[j].stored = now[alert_rows.size() + j];
            made.push_back(std::move(file_made[j]));
        }
        alert_rows = std::move(now);
        restart();
    }

    void add_study(int c, int pick) {
        const Pick& p = kPicks[pick % std::size(kPicks)];
        const series::BuiltinEntry* entry = series::find_builtin(p.id);
        RC_ASSERT(entry != nullptr);
        series::Inputs inputs = series::default_inputs(entry->inputs);
        if (p.length) inputs.values["length"] = p.length;
        app::add_study(charts[c], series::create_study(*entry, inputs), default_study_look(*entry), std::nullopt, true);
        studies[c].push_back(next_name++);
    }
    void remove_study(int c, int at) {
        if (studies[c].empty()) return;
        const std::size_t i = std::size_t(at) % studies[c].size();
        app::remove_study(charts[c], charts[c].studies[i].id);
        studies[c].erase(studies[c].begin() + std::ptrdiff_t(i));
    }
    void reorder(int c, int x, int y) {
        if (studies[c].empty()) return;
        const std::size_t i = std::size_t(x) % studies[c].size(), j = std::size_t(y) % studies[c].size();
        std::swap(charts[c].studies[i], charts[c].studies[j]);
        std::swap(studies[c][i], studies[c][j]);
        ++charts[c].revision;
    }
    void store_new(engine::Alert a, Made m) {
        a.id = std::int64_t(alerts.size()) + 1;
        m.stored = engine::alert_json(a);
        alert_rows.push_back(m.stored);
        alerts.push_back(std::move(a));
        made.push_back(std::move(m));
    }
    // As the dialog makes one: the chart's entry for the study's plot, its
    // spec from the study it names.
    void make_plot_alert(int c, int at, int plot) {
        if (studies[c].empty()) return;
        const std::size_t i = std::size_t(at) % studies[c].size();
        const StudyEntry& study = charts[c].studies[i];
        std::vector<AlertSource> plots;
        for (AlertSource& s : alert_sources(charts[c], {}, charts[c].symbol.id, 1.0))
            if (const auto* p = std::get_if<engine::condition::Plot>(&s.condition); p && p->study_key == study.key)
                plots.push_back(std::move(s));
        if (plots.empty()) return;
        engine::Alert a;
        a.symbol = charts[c].symbol.id;
        a.tf = core::format_timeframe(charts[c].tf);
        a.condition = plots[std::size_t(plot) % plots.size()].condition;
        RC_ASSERT(follow_alert_study(a, open()));
        store_new(a, Made{studies[c][i], -1, {}, a.study_spec, std::get<engine::condition::Plot>(a.condition).plot});
    }
    void add_drawing(int c) {
        if (c != 0) return;
        push_drawings_undo(charts[0]);
        Drawing d;
        d.id = new_drawing_id(charts[0]);
        d.tool = DrawTool::HorizontalLine;
        d.pts = {Anchor{test::kT0, 1000.0 + next_name}};
        charts[0].drawings.push_back(d);
        drawings[0].push_back(next_name++);
    }
    void remove_drawing(int c, int at) {
        if (c != 0 || drawings[0].empty()) return;
        const std::size_t i = std::size_t(at) % drawings[0].size();
        push_drawings_undo(charts[0]);
        charts[0].drawings.erase(charts[0].drawings.begin() + std::ptrdiff_t(i));
        drawings[0].erase(drawings[0].begin() + std::ptrdiff_t(i));
    }
    void make_line_alert(int c, int at) {
        if (c != 0 || drawings[0].empty()) return;
        const std::size_t i = std::size_t(at) % drawings[0].size();
        engine::Alert a;
        a.symbol = charts[0].symbol.id;
        a.tf = core::format_timeframe(charts[0].tf);
        a.condition = *drawing_line(charts[0].drawings[i], engine::AlertOp::Crossing);
        store_new(a, Made{-1, drawings[0][i], {}, std::nullopt, 0});
    }
    void change_symbol(int c, int to) {
        if (c == 0) store_drawings();
        const Chart& chart = charts[c];
        reinit_chart_symbol(charts[c], record_of(kSymbols[c][to % 2]), chart.tf.count, chart.tf.unit);
        if (c == 0) read_drawings();
    }

    void apply(const Step& s) {
        switch (s.kind) {
            case Kind::AddStudy: add_study(s.chart, s.a); break;
            case Kind::RemoveStudy: remove_study(s.chart, s.a); break;
            case Kind::Reorder: reorder(s.chart, s.a, s.b); break;
            case Kind::MakePlotAlert: make_plot_alert(s.chart, s.a, s.b); break;
            case Kind::AddDrawing: add_drawing(s.chart); break;
            case Kind::RemoveDrawing: remove_drawing(s.chart, s.a); break;
            case Kind::MakeLineAlert: make_line_alert(s.chart, s.a); break;
            case Kind::Save: save(); break;
            case Kind::Restart: restart(); break;
            case Kind::LoadLayout: load_layout(); break;
            case Kind::ChangeSymbol: change_symbol(s.chart, s.a); break;
            case Kind::ExportImport: export_import(); break;
            case Kind::MergeImport: merge_import(s.a, s.file); break;
        }
    }

    // What the window does with every alert at a save and at exit: stores the
    // ones whose study lent them something new.
    void sync() {
        for (std::size_t k = 0; k < alerts.size(); ++k) {
            engine::Alert copy = alerts[k];
            (void)follow_alert_study(copy, open());
            if (copy == alerts[k]) continue;
            alert_rows[k] = engine::alert_json(copy);
            alerts[k] = std::move(copy);
        }
    }

    // Every alert finds what it was made for, or nothing; nothing stored
    // changed that the sequence did not change.
    void check() {
        const std::vector<const Chart*> charts_open = open();
        for (std::size_t k = 0; k < alerts.size(); ++k) {
            const engine::Alert& a = alerts[k];
            const Made& m = made[k];
            RC_ASSERT(alert_rows[k] == m.stored);
            if (m.study >= 0) {
                // Where the model has its study, on a chart of its symbol.
                std::optional<std::pair<int, std::size_t>> at;
                for (int c = 0; c < 2; ++c) {
                    if (charts[c].symbol.id != a.symbol) continue;
                    const auto it = std::ranges::find(studies[c], m.study);
                    if (it != studies[c].end()) at = {c, std::size_t(it - studies[c].begin())};
                }
                const auto bound = alert_chart_study(a, charts_open);
                if (at) {
                    RC_ASSERT(bound.has_value());
                    RC_ASSERT(bound->chart == &charts[at->first]);
                    RC_ASSERT(bound->study == &charts[at->first].studies[at->second]);
                } else {
                    RC_ASSERT(!bound.has_value());
                }
                // Bound or not, it watches the script, inputs and plot it was made for.
                RC_ASSERT(a.study_spec == m.spec);
                RC_ASSERT(std::get<engine::condition::Plot>(a.condition).plot == m.plot);
            }
            if (m.drawing >= 0 && charts[0].symbol.id == a.symbol) {
                const auto& line = std::get<engine::condition::Line>(a.condition);
                const auto d = std::ranges::find_if(
                    charts[0].drawings, [&](const Drawing& x) { return line.drawing && x.id == *line.drawing; });
                const bool there = std::ranges::find(drawings[0], m.drawing) != drawings[0].end();
                // The list's words for a deleted one.
                const Chart* first[] = {&charts[0]};
                RC_ASSERT(alert_drawing_gone(a, first) == !there);
                if (there) {
                    RC_ASSERT(d != charts[0].drawings.end());
                    RC_ASSERT(d->pts.front().p == 1000.0 + m.drawing);
                } else {
                    RC_ASSERT(d == charts[0].drawings.end());
                }
            }
        }
    }
};

RC_GTEST_PROP(AlertReferences, EveryAlertKeepsWhatItWasMadeForThroughEveryChange, (std::vector<Step> steps)) {
    // Long enough for every kind of step to meet every other; short enough
    // that a hundred sequences take a few seconds.
    if (steps.size() > 60) steps.resize(60);
    World w;
    for (const Step& s : steps) {
        w.apply(s);
        w.sync();
        w.check();
    }
}

// The one match, case by case: by the saved key, once, and only to a study
// running the alert's stored script; an alert stored before keys is bound by
// nothing, however its running number falls.
TEST(AlertReferences, OnlyTheSavedKeyBindsAnAlertToAChartStudy) {
    Chart chart = new_chart(0, test::symbol_of("NASDAQ:AAPL"), 1, core::TimeUnit::Hour);
    const series::BuiltinEntry& rsi = *series::find_builtin("rsi");
    const series::BuiltinEntry& sma = *series::find_builtin("sma");
    const std::uint64_t rsi_id =
        add_study(chart, series::create_study(rsi, series::default_inputs(rsi.inputs)), {}, std::nullopt, true, "k1");
    const std::uint64_t sma_id =
        add_study(chart, series::create_study(sma, series::default_inputs(sma.inputs)), {}, std::nullopt, true, "k2");
    Chart other = new_chart(0, test::symbol_of("NASDAQ:AAPL"), 1, core::TimeUnit::Hour);
    Chart elsewhere = new_chart(0, test::symbol_of("NYSE:IBM"), 1, core::TimeUnit::Hour);
    add_study(other, series::create_study(rsi, series::default_inputs(rsi.inputs)), {}, std::nullopt, true, "k1");
    add_study(elsewhere, series::create_study(rsi, series::default_inputs(rsi.inputs)), {}, std::nullopt, true, "k1");
    const std::string old_plot = R"({"id":1,"symbol":"NASDAQ:AAPL","tf":"1h","condition":{"Plot":{"uid":)" +
                                 std::to_string(sma_id) +
                                 R"(,"study":"RSI","plot":0,"title":"RSI","op":"GreaterThan","value":0}},)"
                                 R"("study_spec":{"id":"rsi","inputs":{"values":{}}}})";
    const std::string old_script = R"({"id":2,"symbol":"NASDAQ:AAPL","condition":{"Script":{"uid":)" +
                                   std::to_string(rsi_id) +
                                   R"(,"study":"RSI"}},"study_spec":{"id":"rsi","inputs":{}}})";
    auto keyed = [](std::string key, std::string spec, std::string symbol = "NASDAQ:AAPL") {
        engine::Alert a;
        a.symbol = std::move(symbol);
        a.tf = "1h";
        a.condition = engine::condition::Plot{0, "RSI", 0, "RSI", engine::AlertOp::GreaterThan, 0.0, std::move(key)};
        a.study_spec = engine::StudySpec{std::move(spec), base::json::Value::object()};
        return a;
    };
    struct Case {
        const char* what;
        engine::Alert alert;
        std::vector<const Chart*> charts;
        const StudyEntry* bound;
    };
    const Case cases[] = {
        {"stored before keys, its uid now another study's", *engine::read_alert(old_plot), {&chart}, nullptr},
        {"a script alert stored before keys", *engine::read_alert(old_script), {&chart}, nullptr},
        {"its key", keyed("k1", "rsi"), {&chart}, &chart.studies[0]},
        {"its key, on a study running another script", keyed("k2", "rsi"), {&chart}, nullptr},
        {"a key no study holds", keyed("gone", "rsi"), {&chart}, nullptr},
        {"its key on a chart of another symbol", keyed("k1", "rsi", "NYSE:IBM"), {&chart}, nullptr},
        {"its key on its symbol's chart, another symbol's beside",
         keyed("k1", "rsi", "NYSE:IBM"),
         {&chart, &elsewhere},
         &elsewhere.studies[0]},
        {"its key on two charts", keyed("k1", "rsi"), {&chart, &other}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bound = alert_chart_study(c.alert, c.charts);
        EXPECT_EQ(bound ? bound->study : nullptr, c.bound);
        engine::Alert copy = c.alert;
        EXPECT_EQ(follow_alert_study(copy, c.charts), c.bound != nullptr);
        if (!c.bound) {
            EXPECT_EQ(copy, c.alert) << "an alert bound to nothing is never rewritten";
        }
        const Chart* active[] = {c.charts.front()};
        EXPECT_EQ(
            served_by_chart(c.alert, *c.charts.front(), c.charts),
            c.bound && bound->chart == active[0] && std::holds_alternative<engine::condition::Plot>(c.alert.condition));
    }
    // An old file is written back as it was read: no key is made up for it.
    EXPECT_EQ(engine::alert_json(*engine::read_alert(old_plot)).find("study_key"), std::string::npos);
}

// The plot a plot alert watches, by the index and title it stored: the index
// while its plot has the title, else the one plot of that title, else none.
TEST(AlertReferences, APlotAlertWatchesThePlotOfItsTitle) {
    auto plots = [](std::vector<const char*> titles) {
        std::vector<series::PlotSpec> out;
        for (const char* t : titles) {
            series::PlotSpec p;
            p.title = t;
            out.push_back(std::move(p));
        }
        return out;
    };
    auto plot = [](const char* study, std::uint64_t at, const char* title) {
        return engine::condition::Plot{0, study, at, title, engine::AlertOp::GreaterThan, 0.0, "k"};
    };
    struct Case {
        const char* what;
        engine::condition::Plot alert;
        std::vector<series::PlotSpec> plots;
        std::optional<std::size_t> watched;
    };
    const Case cases[] = {
        {"its index, of its title", plot("Two", 1, "Two M"), plots({"C", "M"}), 1},
        {"a plot put before it", plot("Two", 0, "Two M"), plots({"C", "M"}), 1},
        {"plots reordered", plot("Two", 2, "Two M"), plots({"M", "C", "D"}), 0},
        {"its plot removed", plot("Two", 0, "Two M"), plots({"C"}), std::nullopt},
        {"all plots removed", plot("Two", 0, "Two M"), plots({}), std::nullopt},
        {"two plots of its title, its index one of them", plot("Two", 1, "Two M"), plots({"M", "M"}), 1},
        {"two plots of its title, its index neither", plot("Two", 2, "Two M"), plots({"M", "M", "C"}), std::nullopt},
        {"a plot titled as its study", plot("RSI", 1, "RSI"), plots({"Upper", "RSI"}), 1},
        {"an untitled plot", plot("RSI", 3, "RSI"), plots({"Upper", ""}), 1},
        {"the agent's form of the title", plot("RSI", 0, "RSI RSI"), plots({"Upper", "RSI"}), 1},
        {"the study's name changed since", plot("Old", 0, "Old M"), plots({"C", "M"}), 1},
        {"the plot's own title", plot("Vol", 0, "Volume"), plots({"MA", "Volume"}), 1},
        {"stored without a title: its index", plot("Two", 0, ""), plots({"C", "M"}), 0},
        {"stored without a title, beyond the plots", plot("Two", 2, ""), plots({"C", "M"}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(engine::alert_plot_index(c.alert, c.plots), c.watched);
    }
}

}  // namespace
}  // namespace orv::app::alert_refs
