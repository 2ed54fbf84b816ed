// Alerts keep the study, plot and drawing they were made for through every
// change a user makes to charts: generated sequences of adds, removes,
// reorders, saves, restarts, layout loads, symbol changes and export/import
// round trips, imports merged from another workspace, a script's plots
// reordered, the script renamed or moved in the explorer while two charts
// show it, a study's inputs changed before a kill, and stored studies whose
// id nothing answers to; each step followed by the window's own matching and
// the sync that rewrites stored alerts. The oracle is the sequence's own
// record of what each alert, study and file should be.
#include "app/alerts/alert_dialog.hpp"
#include "app/alerts/alerts.hpp"
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/chart/mod/drawing_doc.hpp"
#include "app/chart/mod/saved_doc.hpp"
#include "app/chart/mod/dialog_states.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/editor/editor_context.hpp"
#include "app/editor/entry_ops.hpp"
#include "app/editor/script_paths.hpp"
#include "app/layout_ops.hpp"
#include "app/layouts/layout.hpp"
#include "app/layouts/layouts_doc.hpp"
#include "app/notes/notes_state.hpp"
#include "app/script_uses.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "base/random_key.hpp"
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

#include <filesystem>
#include <fstream>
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
    MergeImportLayouts,
    // A script's study, its plots reordered, the script renamed or moved in
    // the explorer, a study's inputs changed (and the window killed), and a
    // stored study of an id nothing answers to.
    AddScript,
    ReorderPlots,
    RenameScript,
    MoveScript,
    ChangeInputs,
    UnknownStudy,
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
    static constexpr const char* names[] = {"AddStudy",     "RemoveStudy",        "Reorder",       "MakePlotAlert",
                                            "AddDrawing",   "RemoveDrawing",      "MakeLineAlert", "Save",
                                            "Restart",      "LoadLayout",         "ChangeSymbol",  "ExportImport",
                                            "MergeImport",  "MergeImportLayouts", "AddScript",     "ReorderPlots",
                                            "RenameScript", "MoveScript",         "ChangeInputs",  "UnknownStudy"};
    os << names[std::size_t(s.kind)] << "(chart " << s.chart << ", " << s.a << ", " << s.b;
    if (s.kind == Kind::MergeImport || s.kind == Kind::MergeImportLayouts) {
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
                                  Kind::LoadLayout, Kind::ChangeSymbol, Kind::ExportImport, Kind::MergeImport,
                                  Kind::MergeImportLayouts, Kind::AddScript, Kind::ReorderPlots, Kind::RenameScript,
                                  Kind::MoveScript, Kind::ChangeInputs, Kind::UnknownStudy)),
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

// The script of the sequence's script studies: two untitled plots, which
// share the title the study's name gives them ("U Plot"), and one titled,
// which its input moves; `order` lists the plot lines as the file has them.
constexpr const char* kPlotLines[] = {"plot(close)\n", "plot(close * 2)\n", "plot(close + fast, \"Mid\")\n"};
std::string script_text(const std::vector<int>& order) {
    std::string text = "//@version=5\nindicator(\"U\")\nfast = input.int(5, \"Fast\")\n";
    for (int line : order) text += kPlotLines[line];
    return text;
}
// Ids a stored layout may hold that no script and no built-in answers to.
constexpr const char* kUnknownIds[] = {"no-such-study", "pine:x.luau", "PINE:x.pine"};

base::json::Value with_input(const base::json::Value& inputs, const std::string& key, int value) {
    base::json::Value int_value = base::json::Value::object();
    int_value.set("Int", base::json::Value(std::int64_t(value)));
    base::json::Value values = inputs.find("values") ? *inputs.find("values") : base::json::Value::object();
    values.set(key, std::move(int_value));
    base::json::Value out = base::json::Value::object();
    out.set("values", std::move(values));
    return out;
}

// What the sequence made an alert for, apart from the program's own records.
struct Made {
    int study = -1;      // the model's name of its study (plot alerts)
    int drawing = -1;    // ... of its drawing (line alerts)
    std::string stored;  // its stored text as made: nothing but the sequence may change it
    std::optional<engine::StudySpec> spec;
    std::uint64_t plot = 0;
    // A script study's plot alert: which plot line it was made for, and the
    // script's text then.
    int line = -1;
    std::string text = {};
    engine::Alert alert = {};  // as stored (a plot alert), to follow its study's inputs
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
    std::string layout_uid = base::random_key();
    // The scripts folder, the charts' script records and the model of the script.
    test::TempDir folder;
    std::optional<std::filesystem::path> own_folder = folder.path();
    std::shared_ptr<ChartScriptsState> runs = std::make_shared<ChartScriptsState>();
    std::vector<std::vector<ChartScript>> scripts{2};
    std::string script_path = "u.pine";
    std::vector<int> plot_order{0, 1, 2};
    std::set<int> script_studies;
    // Each study's one input the sequence changes (an RSI's or SMA's length,
    // the script's fast; -1 for none), in the charts' order and as saved.
    std::vector<std::vector<int>> inputs{2}, saved_inputs{2};
    std::map<int, std::string> input_key;
    // Studies the stored layout gave an id nothing answers to, as stored.
    std::map<int, SavedStudy> unknown;
    EditorState editor;
    NotesState notes;

    World() {
        runs->folder = folder.path();
        runs->libraries.background = false;
        runs->start_workers = false;
        std::filesystem::create_directories(folder / "sub");
        write_script();
        for (int c = 0; c < 2; ++c) {
            Chart chart = new_chart(0, record_of(kSymbols[c][0]), 1, core::TimeUnit::Hour);
            charts.push_back(std::move(chart));
        }
        save();
    }
    void write_script() {
        std::ofstream(folder / script_path, std::ios::trunc | std::ios::binary) << script_text(plot_order);
    }

    std::vector<const Chart*> open() const { return {&charts[0], &charts[1]}; }

    void save() {
        layout.clear();
        for (const Chart& c : charts) layout.push_back(chart_state_to_json(chart_state_of(c)));
        saved_studies = studies;
        saved_inputs = inputs;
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
        inputs = saved_inputs;
        // The charts' scripts start as the window's driver starts them.
        for (int c = 0; c < 2; ++c) {
            scripts[c].clear();
            update_chart_scripts(*runs, charts[c], scripts[c]);
        }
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

    // Another workspace's layouts, none ever named (as every workspace's first
    // layout is), merged by the import's own code into a workspace whose one
    // layout is this window's, unnamed too; at the next start the user opens
    // their own layout again from the menu.
    void merge_import_layouts(const std::vector<int>& items) {
        save();  // the window saves at exit
        LayoutState mine;
        mine.uid = layout_uid;
        for (const std::string& text : layout) {
            auto state = read_chart_state(text);
            RC_ASSERT(state.has_value());
            mine.charts.push_back(std::move(*state));
        }
        const std::string own = layout_state_to_json(mine);
        core::Lists file;
        for (int item : items) {
            if (file.rows.size() == 3) break;
            // Each with a study of its own; an older file's layouts keep no identity.
            Chart chart = new_chart(0, record_of(kSymbols[0][item % 2]), 1, core::TimeUnit::Hour);
            const series::BuiltinEntry& rsi = *series::find_builtin("rsi");
            app::add_study(chart, series::create_study(rsi, series::default_inputs(rsi.inputs)), {}, std::nullopt,
                           true);
            LayoutState theirs;
            theirs.charts.push_back(chart_state_of(chart));
            if (item % 4 != 0) theirs.uid = base::random_key();
            file.rows.push_back(core::Row{item % 3 + 1, item % 2 ? "Untitled" : "", layout_state_to_json(theirs), 2});
        }
        if (!file.rows.empty()) file.active = file.rows.front().name;

        test::TempDir dir;
        auto db = core::open_workspace_db(dir.path());
        RC_ASSERT(db.has_value());
        auto put = core::Statement::prepare(
            *db, "INSERT INTO layouts (id, name, json, updated) VALUES (1, 'Untitled', ?1, 1)");
        RC_ASSERT(put.has_value());
        put->bind(1, std::string_view(own));
        RC_ASSERT(put->run().has_value());
        {
            auto tx = core::Transaction::begin(*db);
            RC_ASSERT(tx.has_value());
            RC_ASSERT(
                core::merge_sections(*db, core::Section::Layouts, core::write_section_record(file), {false, false})
                    .has_value());
            RC_ASSERT(tx->commit().has_value());
        }
        // Merged, the user's layout is as it was and every layout of the file is one of its own.
        auto rows = core::Statement::prepare(*db, "SELECT id, json FROM layouts ORDER BY id");
        RC_ASSERT(rows.has_value());
        std::vector<std::pair<std::int64_t, std::string>> now;
        while (rows->step().value_or(false)) now.emplace_back(*rows->int_at(0), rows->column_text(1));
        RC_ASSERT(now.size() == 1 + file.rows.size());
        RC_ASSERT(now.front().first == 1);
        RC_ASSERT(now.front().second == own);
        auto back = read_layout(now.front().second);
        RC_ASSERT(back.has_value());
        layout.clear();
        for (const ChartState& c : back->charts) layout.push_back(chart_state_to_json(c));
        restart();
    }

    void add_study(int c, int pick) {
        const Pick& p = kPicks[pick % std::size(kPicks)];
        const series::BuiltinEntry* entry = series::find_builtin(p.id);
        RC_ASSERT(entry != nullptr);
        series::Inputs inputs = series::default_inputs(entry->inputs);
        if (p.length) inputs.values["length"] = p.length;
        app::add_study(charts[c], series::create_study(*entry, inputs), default_study_look(*entry), std::nullopt, true);
        const auto length = inputs.values.find("length");
        this->inputs[c].push_back(length == inputs.values.end() ? -1 : int(std::get<std::int64_t>(length->second)));
        input_key[next_name] = length == inputs.values.end() ? "" : "length";
        studies[c].push_back(next_name++);
    }
    void remove_study(int c, int at) {
        if (studies[c].empty()) return;
        const std::size_t i = std::size_t(at) % studies[c].size();
        app::remove_study(charts[c], charts[c].studies[i].id);
        drop_scripts_taken_off(charts[c], scripts[c]);
        studies[c].erase(studies[c].begin() + std::ptrdiff_t(i));
        inputs[c].erase(inputs[c].begin() + std::ptrdiff_t(i));
    }
    void reorder(int c, int x, int y) {
        if (studies[c].empty()) return;
        const std::size_t i = std::size_t(x) % studies[c].size(), j = std::size_t(y) % studies[c].size();
        std::swap(charts[c].studies[i], charts[c].studies[j]);
        std::swap(studies[c][i], studies[c][j]);
        std::swap(inputs[c][i], inputs[c][j]);
        ++charts[c].revision;
    }
    void store_new(engine::Alert a, Made m) {
        a.id = std::int64_t(alerts.size()) + 1;
        m.stored = engine::alert_json(a);
        m.alert = a;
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
        Made m{studies[c][i], -1, {}, a.study_spec, std::get<engine::condition::Plot>(a.condition).plot};
        if (script_studies.contains(m.study)) {
            m.line = plot_order[m.plot];
            m.text = script_text(plot_order);
        }
        store_new(a, std::move(m));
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

    // The script's study on a chart, as the editor's Run puts it there.
    void add_script(int c) {
        const auto at = start_chart_script(*runs, charts[c], scripts[c], script_path);
        RC_ASSERT(at.has_value());
        RC_ASSERT(scripts[c][*at].study_id.has_value());
        RC_ASSERT(!scripts[c][*at].error.has_value());
        studies[c].push_back(next_name);
        inputs[c].push_back(5);
        input_key[next_name] = "fast";
        script_studies.insert(next_name++);
    }
    // The script's plots change order; every chart loads it again, as its
    // driver does when the file changed.
    void reorder_plots(int x, int y) {
        std::swap(plot_order[std::size_t(x) % 3], plot_order[std::size_t(y) % 3]);
        write_script();
        for (int c = 0; c < 2; ++c)
            for (ChartScript& rec : scripts[c]) load_chart_script(*runs, charts[c], rec);
    }
    // Something the model knows names the script: a study of it on a chart
    // or in the stored layout, or an alert made on one.
    bool script_in_use() const {
        auto holds = [&](const std::vector<std::vector<int>>& lists) {
            for (const auto& list : lists)
                for (int name : list)
                    if (script_studies.contains(name)) return true;
            return false;
        };
        if (holds(studies) || holds(saved_studies)) return true;
        return std::ranges::any_of(made, [&](const Made& m) { return script_studies.contains(m.study); });
    }
    std::string stored_layout_text() const {
        LayoutState l;
        for (const std::string& text : layout) l.charts.push_back(*read_chart_state(text));
        return layout_state_to_json(l);
    }
    // The explorer as the window gives it: the first chart is the active one.
    EditorContext explorer() {
        return EditorContext{
            editor,
            notes,
            charts[0],
            scripts[0],
            runs,
            own_folder,
            folder.path(),
            [](orv::core::StoreWrite) {},
            [this](std::string_view path) {
                const Chart* other[] = {&charts[1]};
                std::vector<engine::AlertEntry> entries;
                for (const engine::Alert& a : alerts) entries.push_back({a});
                const std::string stored = stored_layout_text();
                return script_uses(
                    path, ScriptUseSources{
                              .active = &charts[0], .others = other, .open_layout_stored = stored, .alerts = entries});
            }};
    }
    // Renamed (or moved) only while nothing names the script; the file is
    // where the model says.
    void explorer_step(bool move, int a) {
        const std::string_view parent = path_parent(script_path);
        const std::string target = move ? join_script_path(parent.empty() ? "sub" : "", path_name(script_path))
                                        : join_script_path(parent, a % 2 ? "w.pine" : "v.pine");
        if (target == script_path) return;
        const bool used = script_in_use();
        if (move) {
            move_script_entry(explorer(), script_path, path_parent(target));
        } else {
            editor.rename = {script_path, std::string(path_name(script_path))};
            commit_script_rename(explorer(), a % 2 ? "w" : "v");
        }
        if (!used) script_path = target;
        RC_ASSERT(std::filesystem::exists(folder / script_path));
        RC_ASSERT(std::filesystem::exists(folder / target) == !used || target == script_path);
    }
    // A study's input changed in its settings; the window may be killed
    // right after, before it saved anything.
    void change_inputs(int c, int at, int value, bool kill) {
        if (studies[c].empty()) return;
        const std::size_t i = std::size_t(at) % studies[c].size();
        const std::string& key = input_key[studies[c][i]];
        if (key.empty()) return;
        series::Inputs in = charts[c].studies[i].instance.inputs;
        series::set_study_input(in, key, std::int64_t(value));
        RC_ASSERT(rebuild_study_inputs(charts[c], charts[c].studies[i].id, in));
        inputs[c][i] = value;
        if (!kill) return;
        // The next frame, then the kill: what is stored then is what the next start reads.
        sync();
        check();
        restart();
    }
    // The stored layout gets a study of an id nothing answers to (a newer
    // program's, a damaged one); it comes in at the next load.
    void unknown_study(int c, int at, int which) {
        auto state = read_chart_state(layout[std::size_t(c)]);
        RC_ASSERT(state.has_value());
        SavedStudy s;
        s.id = kUnknownIds[which % 3];
        s.inputs.values["length"] = std::int64_t{7};
        s.look.precision = 2;
        s.pane = which % 2 ? 9 : 0;
        s.key = "unknown-" + std::to_string(next_name);
        const std::size_t pos = std::size_t(at) % (saved_studies[c].size() + 1);
        state->studies.insert(state->studies.begin() + std::ptrdiff_t(pos), s);
        layout[std::size_t(c)] = chart_state_to_json(*state);
        saved_studies[c].insert(saved_studies[c].begin() + std::ptrdiff_t(pos), next_name);
        saved_inputs[c].insert(saved_inputs[c].begin() + std::ptrdiff_t(pos), -1);
        unknown[next_name] = s;
        input_key[next_name] = "";
        ++next_name;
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
            case Kind::MergeImportLayouts: merge_import_layouts(s.file); break;
            case Kind::AddScript: add_script(s.chart); break;
            case Kind::ReorderPlots: reorder_plots(s.a, s.b); break;
            case Kind::RenameScript: explorer_step(false, s.a); break;
            case Kind::MoveScript: explorer_step(true, s.a); break;
            case Kind::ChangeInputs: change_inputs(s.chart, s.a, 3 + s.b, s.b % 2 == 0); break;
            case Kind::UnknownStudy: unknown_study(s.chart, s.a, s.b); break;
        }
    }

    // What the window's frame does with every alert once a chart changed:
    // stores the ones whose study lent them something new.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> followed;
    void sync() {
        if (!open_charts_changed(followed, open())) return;
        for (std::size_t k = 0; k < alerts.size(); ++k) {
            engine::Alert copy = alerts[k];
            (void)follow_alert_study(copy, open());
            if (copy == alerts[k]) continue;
            alert_rows[k] = engine::alert_json(copy);
            alerts[k] = std::move(copy);
        }
    }

    // Where the model has an alert's study, on a chart of its symbol.
    std::optional<std::pair<int, std::size_t>> model_study(const engine::Alert& a, int study) const {
        std::optional<std::pair<int, std::size_t>> at;
        for (int c = 0; c < 2; ++c) {
            if (charts[c].symbol.id != a.symbol) continue;
            const auto it = std::ranges::find(studies[c], study);
            if (it != studies[c].end()) at = {c, std::size_t(it - studies[c].begin())};
        }
        return at;
    }
    // The plot the model says a plot alert watches: a line's place in the
    // script now, the one of its title; of the two untitled lines, the
    // alert's own only while the script is the text it was made on.
    std::expected<std::size_t, engine::PlotLost> model_plot(const Made& m) const {
        if (m.line < 0) return std::size_t(m.plot);
        if (m.line != 2 && m.text != script_text(plot_order)) return std::unexpected(engine::PlotLost::MayHaveChanged);
        return std::size_t(std::ranges::find(plot_order, m.line) - plot_order.begin());
    }

    // Every alert finds what it was made for, or nothing; nothing stored
    // changed that the sequence did not change.
    void check() {
        const std::vector<const Chart*> charts_open = open();
        // The stored layout's unknown studies keep their places and their saved form.
        for (int c = 0; c < 2; ++c) {
            RC_ASSERT(charts[c].studies.size() == studies[c].size());
            for (std::size_t i = 0; i < studies[c].size(); ++i)
                if (const auto u = unknown.find(studies[c][i]); u != unknown.end()) {
                    RC_ASSERT(charts[c].studies[i].placeholder.has_value());
                    RC_ASSERT(charts[c].studies[i].placeholder->saved.id == u->second.id);
                }
            const auto stored = read_chart_state(layout[std::size_t(c)]);
            RC_ASSERT(stored.has_value());
            RC_ASSERT(stored->studies.size() == saved_studies[c].size());
            for (std::size_t i = 0; i < saved_studies[c].size(); ++i)
                if (const auto u = unknown.find(saved_studies[c][i]); u != unknown.end())
                    RC_ASSERT(stored->studies[i] == u->second);
        }
        for (std::size_t k = 0; k < alerts.size(); ++k) {
            const engine::Alert& a = alerts[k];
            Made& m = made[k];
            const auto at = m.study >= 0 ? model_study(a, m.study) : std::nullopt;
            // A bound alert follows its study's inputs as they change.
            if (at && m.spec && !input_key[m.study].empty()) {
                m.spec->inputs =
                    with_input(m.spec->inputs, input_key[m.study], inputs[std::size_t(at->first)][at->second]);
                m.alert.study_spec = m.spec;
                m.stored = engine::alert_json(m.alert);
            }
            RC_ASSERT(alert_rows[k] == m.stored);
            if (m.study >= 0) {
                const auto bound = alert_chart_study(a, charts_open);
                if (at) {
                    RC_ASSERT(bound.has_value());
                    RC_ASSERT(bound->chart == &charts[at->first]);
                    RC_ASSERT(bound->study == &charts[at->first].studies[at->second]);
                    const bool plot_as_modelled =
                        alert_chart_plot(std::get<engine::condition::Plot>(a.condition), *bound) == model_plot(m);
                    RC_ASSERT(plot_as_modelled);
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

// The plot a plot alert watches, by the index and title it stored and the
// text its script was made from: the one plot of its title; of several, the
// one at its index while the script is the text it was made on; else none,
// and the words say whether the plot is gone or can no longer be told.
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
    auto plot = [](const char* study, std::uint64_t at, const char* title, const char* made_from = "") {
        return engine::condition::Plot{0, study, at, title, engine::AlertOp::GreaterThan, 0.0, "k", made_from};
    };
    using engine::PlotLost;
    using Watched = std::expected<std::size_t, PlotLost>;
    const Watched missing = std::unexpected(PlotLost::Missing), changed = std::unexpected(PlotLost::MayHaveChanged);
    struct Case {
        const char* what;
        engine::condition::Plot alert;
        std::vector<series::PlotSpec> plots;
        const char* made_from;  // the text the study is made from now
        Watched watched;
    };
    const Case cases[] = {
        {"its index, of its title", plot("Two", 1, "Two M"), plots({"C", "M"}), "", 1},
        {"a plot put before it", plot("Two", 0, "Two M"), plots({"C", "M"}), "", 1},
        {"plots reordered", plot("Two", 2, "Two M"), plots({"M", "C", "D"}), "", 0},
        {"its plot removed", plot("Two", 0, "Two M"), plots({"C"}), "", missing},
        {"all plots removed", plot("Two", 0, "Two M"), plots({}), "", missing},
        {"two plots of its title, its index one of them, the same text", plot("U", 1, "U Plot", "t1"),
         plots({"Plot", "Plot"}), "t1", 1},
        {"two plots of its title, the text changed since", plot("U", 1, "U Plot", "t1"), plots({"Plot", "Plot"}), "t2",
         changed},
        {"two plots of its title, made before texts were kept", plot("U", 0, "U Plot"), plots({"Plot", "Plot"}), "t1",
         changed},
        {"two plots of a built-in's title", plot("B", 1, "B M"), plots({"M", "M"}), "", 1},
        {"two plots of its title, its index neither", plot("Two", 2, "Two M", "t1"), plots({"M", "M", "C"}), "t1",
         changed},
        {"a plot titled as its study", plot("RSI", 1, "RSI"), plots({"Upper", "RSI"}), "", 1},
        {"an untitled plot", plot("RSI", 3, "RSI"), plots({"Upper", ""}), "", 1},
        {"the agent's form of the title", plot("RSI", 0, "RSI RSI"), plots({"Upper", "RSI"}), "", 1},
        {"the study's name changed since", plot("Old", 0, "Old M"), plots({"C", "M"}), "", 1},
        {"the plot's own title", plot("Vol", 0, "Volume"), plots({"MA", "Volume"}), "", 1},
        {"stored without a title: its index", plot("Two", 0, ""), plots({"C", "M"}), "", 0},
        {"stored without a title, beyond the plots", plot("Two", 2, ""), plots({"C", "M"}), "", missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(engine::alert_plot_index(c.alert, c.plots, c.made_from), c.watched);
    }
}

}  // namespace
}  // namespace orv::app::alert_refs
