// libFuzzer target: any text as one of the documents the program keeps in its
// store (the first byte picks which reader, the rest is the stored text):
// alerts and firings, paper accounts with their orders (then stepped at a
// price), lab and screener setups, watchlists, layouts and the window's
// arrangement, drawings, chart states, styles and templates, the agent chats,
// custom indices, symbols, timeframes, inputs and the settings values read at
// start. Each must read or give its error, never crash or run away; a
// document that reads must save, and what is saved must read again and save
// the same text (a save cycle loses nothing).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/agent/chat_store.hpp"
#include "app/chart/mod/drawing_doc.hpp"
#include "app/chart/mod/saved_doc.hpp"
#include "app/chart/mod/templates_doc.hpp"
#include "base/text.hpp"
#include "app/editor/drafts_doc.hpp"
#include "app/format.hpp"
#include "app/layouts/layouts_doc.hpp"
#include "app/arrangement_text.hpp"
#include "app/overview/overview_settings.hpp"
#include "app/screener/screen_setup_doc.hpp"
#include "app/startup.hpp"
#include "app/watchlists/watchlists_doc.hpp"
#include "app/widgets/list_helpers.hpp"
#include "base/json_value.hpp"
#include "base/json_write.hpp"
#include "core/symbol_doc.hpp"
#include "core/timeframe_doc.hpp"
#include "core/workspace.hpp"
#include "engine/alerts/alert_doc.hpp"
#include "engine/alerts/alert_email.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "engine/indices/index_def.hpp"
#include "engine/lab/lab_setup.hpp"
#include "engine/paper/orders.hpp"
#include "engine/paper/paper_doc.hpp"
#include "engine/paper/step.hpp"
#include "engine/props.hpp"
#include "series/inputs_doc.hpp"

namespace {

using namespace orv;

// The stores read these whole: database rows have no size of their own and
// the chats file may hold up to 1 GiB, so nothing smaller bounds them here
// than the fuzzer's own input length.

// `read` then `write`: what reads must save, read back and save the same text.
template <class Read, class Write>
void cycle(std::string_view text, Read read, Write write) {
    auto first = read(text);
    if (!first) return;
    const std::string saved = write(*first);
    auto again = read(saved);
    if (!again) std::abort();                  // a saved document that no longer reads: lost on the next start
    if (write(*again) != saved) std::abort();  // each save cycle changes it
}

void paper(std::string_view text) {
    auto saved = engine::read_paper_saved(text);
    auto single = engine::read_paper_account(text);
    engine::LoadedPaper loaded = engine::choose_paper_accounts(&saved, &single);
    // The stored orders as the order list shows them, then one step at a price
    // for every symbol they name (a hostile order book must not hang the frame).
    std::vector<engine::Account*> accounts{&loaded.active};
    for (auto& a : loaded.others) accounts.push_back(&a);
    for (engine::Account* a : accounts) {
        (void)engine::order_list_rows(a->orders);
        for (const auto& o : a->orders) (void)engine::order_type_label(o);
    }
    std::map<std::string, double, std::less<>> last_prices;
    std::vector<std::string> quote_symbols;
    for (double price : {100.0, 1e-9, 1e12}) {
        (void)engine::run_paper_step(
            accounts, "USD", [price](std::string_view) -> std::optional<double> { return price; }, last_prices,
            quote_symbols, 1'700'000'000'000);
    }
    const std::string written = engine::paper_accounts_json(loaded.active, loaded.others);
    auto back = engine::read_paper_saved(written);
    if (!back) std::abort();
}

void watchlists(std::string_view text) {
    cycle(text, app::read_watchlist_json, app::watchlist_items_to_json);
    const std::vector<app::WatchlistRow> rows{{1, "List", std::string(text)}, {2, "Other", "[]"}};
    (void)app::read_watchlist_items(rows);
}

void drawings(std::string_view text) {
    (void)app::drawings_from_json(text);
    cycle(text, app::stored_drawings_from_json,
          [](const app::StoredDrawings& d) { return app::drawings_to_json(d.drawings, d.kept); });
    cycle(text, app::read_draw_style, app::draw_style_to_json);
}

void settings_values(std::string_view text) {
    const std::string value(text);
    (void)core::check_updates_flag(text);
    (void)base::parse_i64_text(text);
    (void)base::parse_u64_text(text);
    (void)engine::fired_away_count(text);
    (void)engine::smtp_port_from_text(text);
    (void)app::release_note_due("0.3.4", text, "0.3.4");
    const app::OverviewSettings overview = app::parse_overview_settings(value);
    if (!(app::parse_overview_settings(app::overview_settings_text(overview)) == overview)) std::abort();
    app::load_number_styles(text);
    cycle(text, app::read_editor_drafts_json,
          [](const std::vector<app::EditorDraft>& d) { return app::editor_drafts_to_json(d); });
    // A script's strategy properties: the stored overrides over its declaration.
    if (auto overrides = base::json::parse_value(text)) {
        const auto merged = engine::effective_strategy_props(base::json::Value::object(), *overrides);
        const auto props = engine::strategy_props_from_declaration(merged, 0.01, 0.0);
        (void)engine::strategy_props_to_json(props);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 16) {
        case 0:
            cycle(text, engine::read_alert, engine::alert_json);
            cycle(text, engine::read_fired, engine::fired_json);
            break;
        case 1: paper(text); break;
        case 2: cycle(text, engine::read_lab_setup_text, engine::lab_setup_json); break;
        case 3: cycle(text, app::read_screen_setup, app::screen_setup_text); break;
        case 4: watchlists(text); break;
        case 5: cycle(text, app::read_layout, app::layout_state_to_json); break;
        case 6:
            cycle(
                text, [](std::string_view t) { return app::read_arrangement(t); }, app::arrangement_to_text);
            break;
        case 7: drawings(text); break;
        case 8: cycle(text, app::read_chart_state, app::chart_state_to_json); break;
        case 9:
            cycle(text, app::read_chart_style, app::chart_style_to_json);
            cycle(text, app::read_study_template, app::study_template_to_json);
            cycle(text, app::read_study_default, app::study_default_to_json);
            break;
        case 10: cycle(text, app::read_chat_store_text, app::chat_store_text); break;
        case 11: cycle(text, engine::indices::read_index_defs, engine::indices::index_defs_to_json); break;
        case 12:
            cycle(text, core::read_symbol, core::symbol_to_json);
            cycle(text, core::read_timeframe, core::timeframe_to_json);
            break;
        case 13:
            cycle(text, series::read_inputs, [](const series::Inputs& in) { return base::json::to_json(in); });
            break;
        default: settings_values(text); break;
    }
    return 0;
}
