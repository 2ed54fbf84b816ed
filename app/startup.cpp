#include "app/onboarding/starter_symbols.hpp"
#include "app/dialogs/release_notes.hpp"
#include "app/startup.hpp"
#include "core/scripts_tree.hpp"

#include "app/widgets/list_helpers.hpp"

#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/layouts/current_layout_state.hpp"

#include "app/chart/mod/drawing_defaults.hpp"
#include "app/chart/mod/drawing_doc.hpp"
#include "app/chart/mod/saved_doc.hpp"
#include "app/layouts/layouts_doc.hpp"
#include "app/notes/notes.hpp"
#include "app/still/still_scene.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "app/agent/attach_files.hpp"
#include "app/agent/chat_store.hpp"
#include "app/snapshot/snapshot.hpp"
#include "base/diag.hpp"
#include "base/json_value.hpp"
#include "base/regular_file.hpp"
#include "core/export/backups.hpp"
#include "core/export/pending.hpp"
#include "data/overview/overview_files.hpp"
#include "engine/trade_csv.hpp"
#include "base/text.hpp"
#include "core/catalogues.hpp"
#include "core/settings.hpp"
#include "engine/alerts/alert_runtime.hpp"

#include <filesystem>

#include <fmt/format.h>
#include <limits>

namespace orv::app {

LogoState make_logo_store(core::Workspace& ws, bool demo) {
    LogoState logos;
    auto [tx, rx] = base::make_channel<LogoImage>();
    logos.sender = std::move(tx);
    logos.images = std::move(rx);
    logos.enabled = read_setting(ws, core::setting_key::symbol_logos) != std::optional<std::string>("off");
    logos.demo = demo;
    logos.folder = logos_folder(ws.dir);
    return logos;
}

std::vector<std::filesystem::path> sweep_write_leftovers(const core::Workspace& ws) {
    const std::filesystem::path folders[] = {ws.dir,
                                             snapshots_folder(std::nullopt, ws),
                                             engine::exports_folder(ws.dir),
                                             chat_store_file(ws.dir).parent_path(),
                                             pasted_images_folder(ws.dir),
                                             logos_folder(ws.dir),
                                             data::overview_folder(ws.dir),
                                             ws.dir / core::import_folder_name,
                                             core::backups_folder(ws.dir)};
    std::vector<std::filesystem::path> taken;
    for (const std::filesystem::path& folder : folders)
        for (const std::string& name : base::remove_write_leftovers(ws.dir, folder)) taken.push_back(folder / name);
    if (!taken.empty())
        base::write_log_line("WORKSPACE",
                             fmt::format("took away {} file(s) that writes stopped half-way left, the first {}",
                                         taken.size(), taken.front().string()));
    return taken;
}

LayoutChoice choose_layout(core::Workspace& ws) {
    LayoutChoice c;
    if (ws.layouts.empty()) return c;
    const core::LayoutSummary* chosen = &ws.layouts.front();
    if (auto text = read_setting(ws, core::setting_key::active_layout))
        if (auto id = base::parse_i64_text(*text))
            for (const auto& l : ws.layouts)
                if (l.id == *id) chosen = &l;
    c.id = chosen->id;
    c.name = chosen->name;
    c.chosen = true;
    if (auto json = core::load_layout(ws, c.id); json && *json) {
        if (auto state = read_layout(**json)) c.state = std::move(*state);
        else c.unreadable = std::pair{**json, state.error().message};
    } else if (!json) {
        c.load_error = json.error().text();
    }
    return c;
}

std::vector<core::Symbol> default_watchlist_items() {
    auto symbols = core::popular_symbols();
    if (symbols.size() > 12) symbols.resize(12);
    return symbols;
}

void apply_default_chart_template(const core::Workspace& ws, Chart& chart) {
    auto it = ws.templates.find("chart");
    if (it == ws.templates.end()) return;
    for (const auto& t : it->second) {
        if (!t.is_default) continue;
        if (auto style = read_chart_style(t.json)) {
            chart.style = std::move(*style);
            resolve_chart_time_zone(chart);
        }
        return;  // later defaults are not looked at
    }
}

WatchlistsState load_watchlists(core::Workspace& ws) {
    WatchlistsState w;
    std::vector<WatchlistRow> rows;
    for (const auto& r : ws.watchlists) rows.push_back({r.id, r.name, r.json});
    LoadedWatchlists loaded = read_watchlist_items(rows);
    w.lists = std::move(loaded.lists);
    w.unreadable = std::move(loaded.unreadable);
    if (w.lists.empty()) {
        Watchlist list{next_watchlist({}, w.unreadable).id, "Watchlist", {}};
        for (auto& s : default_watchlist_items()) list.items.emplace_back(std::move(s));
        w.lists.push_back(std::move(list));
    }
    if (auto text = read_setting(ws, core::setting_key::active_watchlist))
        if (auto id = base::parse_i64_text(*text))
            for (std::size_t i = 0; i < w.lists.size(); ++i)
                if (w.lists[i].id == *id) {
                    w.active = i;
                    break;
                }
    return w;
}

std::map<DrawTool, DrawStyle> default_drawing_styles(const core::Workspace& ws) {
    std::map<DrawTool, DrawStyle> styles;
    auto it = ws.templates.find("drawing");
    if (it == ws.templates.end()) return styles;
    for (const auto& t : it->second) {
        const auto tool = drawing_default_row_tool(t.name);
        if (!tool) continue;
        if (auto style = read_draw_style(t.json)) styles[*tool] = *style;
    }
    return styles;
}

std::int64_t revision_sum(const App& app) {
    std::uint64_t sum = app.active_slot.chart.revision + app.layout.revision;
    for (const auto& slot : app.chart_slots)
        if (slot) sum += slot->chart.revision;
    return static_cast<std::int64_t>(sum);
}

OnboardingState first_run_decision(core::StoreWrite can_write, core::Workspace& ws, bool layout_applied,
                                   const char* still, bool headless) {
    OnboardingState o;  // hidden
    if (still) {
        for (std::string_view opt : still_words(still)) {
            if (!opt.starts_with("onboarding")) continue;
            std::string_view rest = opt.substr(10);
            while (rest.starts_with(':')) rest.remove_prefix(1);
            const std::uint64_t step = base::parse_u64_text(rest).value_or(0);
            o.phase = OnboardingPhase::NotShown;
            if (step >= 1) o.markets = {MarketChoice::Crypto, MarketChoice::UsMarkets, MarketChoice::IndianMarkets};
            o.step = step >= 2 ? 2 : static_cast<int>(step);
            if (step >= 2) o.symbol = first_starter_symbol(MarketChoice::Crypto);
            break;
        }
        return o;
    }
    if (headless) return o;
    if (read_setting(ws, core::setting_key::onboarded)) return o;
    if (!layout_applied && ws.watchlists.empty()) {
        o.phase = OnboardingPhase::NotShown;
        return o;
    }
    write_setting_quietly(can_write, ws, core::setting_key::onboarded, "1");  // lost, the welcome shows once more
    return o;
}

std::vector<std::string> whats_new_releases(core::StoreWrite can_write, core::Workspace& ws, bool may_show) {
    std::vector<std::string> shown;
    if (may_show) {
        const auto seen = read_setting(ws, core::setting_key::seen_version);
        const bool onboarded = read_setting(ws, core::setting_key::onboarded).has_value();
        if (!seen) {
            if (onboarded) shown.emplace_back(kRunningVersion);
        } else {
            for (const Release& r : release_notes())
                if (release_note_due(r.version, *seen, kRunningVersion)) shown.emplace_back(r.version);
        }
    }
    if (read_setting(ws, core::setting_key::seen_version) != std::optional<std::string>(std::string(kRunningVersion)))
        // Lost, the news shows once more.
        write_setting_quietly(can_write, ws, core::setting_key::seen_version, kRunningVersion);
    return shown;
}

void alerts_while_closed_notice(core::StoreWrite can_write, App& app) {
    const std::uint64_t count =
        engine::fired_away_count(core::read_setting(app.workspace, core::setting_key::alerts_fired_away));
    if (count == 0) return;
    // Lost, this notice repeats next start.
    core::write_setting_quietly(can_write, app.workspace, core::setting_key::alerts_fired_away, "0");
    const std::string title = count == 1 ? std::string("An alert fired while Orvantis was closed")
                                         : std::to_string(count) + " alerts fired while Orvantis was closed";
    // The notice carries the time of the (latest) firing, not of this start.
    NoteTimes times = note_times_now();
    const auto at = read_setting(app.workspace, core::setting_key::alerts_fired_away_at);
    if (const auto ms = at ? base::parse_u64_text(*at) : std::nullopt;
        ms && *ms > 0 && *ms <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        times.wall_ms = std::int64_t(*ms);
    post_note(app.notes, 0xE006, title, "", std::nullopt, true, times);
}

void import_result_notice(core::StoreWrite can_write, App& app) {
    auto text = read_setting(app.workspace, core::setting_key::import_result);
    if (!text || text->empty()) return;
    // Lost, this notice repeats next start.
    write_setting_quietly(can_write, app.workspace, core::setting_key::import_result, "");
    auto value = base::json::parse_value(*text);
    if (!value) return;
    std::optional<std::string> error, backup;
    auto text_of = [](const base::json::Value* v, std::optional<std::string>& out) {
        if (!v || v->is_null()) return true;
        if (!v->is_string()) return false;
        out = v->as_string();
        return true;
    };
    if (value->is_object()) {
        if (!text_of(value->find("error"), error) || !text_of(value->find("backup"), backup)) return;
    } else if (value->is_array() && value->as_array().size() == 2) {
        if (!text_of(&value->as_array()[0], error) || !text_of(&value->as_array()[1], backup)) return;
    } else {
        return;
    }
    std::optional<std::string> action;
    if (backup) {
        const std::filesystem::path folder = std::filesystem::path(*backup).parent_path();
        action = folder.empty() ? std::string(".") : folder.string();
    }
    if (!error)
        post_note(app.notes, 0xE184, "Import finished", "What was here is saved in the backups folder.", action, true);
    else post_note(app.notes, 0xE4E0, "Couldn't import", *error, action, true);
}

std::optional<ThemePalette> still_theme(const char* still) {
    if (!still) return std::nullopt;
    for (std::string_view opt : still_words(still)) {
        if (opt == "light") return theme_by_name("Orvantis Light");
        if (opt.starts_with("theme:")) return theme_by_name(opt.substr(6));
    }
    return std::nullopt;
}

}  // namespace orv::app
