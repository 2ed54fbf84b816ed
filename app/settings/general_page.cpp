/*
 * Draws the General settings page and carries out what the user picks on it. general_settings_page
 * first collects a waiting folder dialog answer, then walks kSections, drawing heading, body and
 * gap for each, and ends with the alert delivery section. Most bodies draw the state in use, pass
 * a click to a store function and change the live state after the write succeeded; number styles
 * go the other way and are rolled back on a refusal. The folder dialog runs on its own thread and
 * answers through a channel kept in cx.settings.folder_pick. A chosen theme goes back to the
 * caller, and clearing the price cache is queued as an open request.
 */
#include "app/settings/general_page.hpp"

#include "app/logos/logo_state.hpp"
#include "core/settings.hpp"
#include "app/settings/settings_state.hpp"
#include "app/chart/media/file_dialog.hpp"
#include "app/open_requests.hpp"
#include "app/format.hpp"
#include "app/window/desktop.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "app/settings/background_alerts.hpp"
#include "app/settings/delivery_page.hpp"
#include "app/settings/appearance_pickers.hpp"
#include "app/settings/general_settings.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/motion.hpp"
#include "app/notes/notes.hpp"
#include "app/notes/reveal_notice.hpp"
#include "app/widgets/drop_down.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/buttons.hpp"
#include "app/widgets/choices.hpp"
#include "app/widgets/icon_buttons.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/segmented.hpp"
#include "app/widgets/widget_input.hpp"
#include "base/diag.hpp"
#include "base/regular_file.hpp"
#include "base/thread.hpp"
#include "core/settings.hpp"
#include "data/bar_cache.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

constexpr FontSpec kCardNameFont{FontFamily::Medium, 13.5f};
constexpr FontSpec kCardPathFont{FontFamily::Proportional, 12.0f};
constexpr FontSpec kCardIconFont{FontFamily::Proportional, 17.0f};
// Limits how often the cache files are looked at: the page redraws far more often than their size
// matters.
constexpr float kCacheSampleSeconds = 3.0;

// The option values are display_flag as a number, 0 for false and 1 for true; large_numbers
// converts both ways and relies on that.
constexpr SegmentOption kNumberStyles[] = {{0, "Millions, billions"}, {1, "Lakhs, crores"}};
struct MarketRow {
    MarketGroup group;
    std::string_view label;
};
constexpr MarketRow kMarketRows[] = {
    {MarketGroup::Ordinary, "US Markets"}, {MarketGroup::India, "Indian Markets"}, {MarketGroup::Crypto, "Crypto"}};

void gap(WidgetUi& ui, float points) { ui.add_space(points); }

void heading(WidgetUi& ui, const ThemePalette& p, std::string_view text) {
    group_heading(ui, p[kStrongText], text);
    gap(ui, 4.0f);
}

// A choice the workspace refused is logged and told; the page goes on
// showing what is stored.
bool note_choice_saved(const GeneralPageContext& cx, const core::StorageResult<void>& saved) {
    // The result tells the caller whether it may go on to change the live state.
    if (saved) return true;
    std::string why = saved.error().text();
    base::write_log_line("SETTINGS", "couldn't save a setting: " + why);
    // The text gets its own ". " below, so a final full stop is dropped first: "Disk full."
    // becomes "Disk full. It stays as it was." and not "Disk full.. It stays as it was."
    if (why.ends_with('.')) why.pop_back();
    if (cx.notes)
        post_note(*cx.notes, icon::kWarningCircle, kSettingNotSaved, why + ". " + std::string(kSettingStaysAsItWas),
                  std::nullopt, true);
    return false;
}

// Stores the choice; the scripts on charts and the editor follow it at once.
void set_folder_setting(core::StoreWrite can_write, const GeneralPageContext& cx, FolderKind kind,
                        std::optional<std::filesystem::path> folder) {
    // `folder` is moved into the store call and must not be read after this line. A refused write
    // returns here, so the chart scripts keep the folder they had.
    if (!note_choice_saved(cx, store_folder_choice(can_write, cx.workspace, cx.folders, kind, std::move(folder))))
        return;
    // The path is worked out again from the overrides, because the choice may have been none, or
    // the default folder, which store_folder_choice turns into none.
    if (kind == FolderKind::Scripts && cx.chart_scripts)
        cx.chart_scripts->folder = current_folder(cx.workspace.dir, cx.folders, kind);
}

// The folder dialog's answer, when it has come.
void take_folder_answer(core::StoreWrite can_write, const GeneralPageContext& cx) {
    // Polled once a frame without waiting. While the dialog is still open there is no answer and
    // the pick stays in place.
    auto& pick = cx.settings.folder_pick;
    if (!pick) return;
    if (auto answer = pick->answer.try_recv()) {
        // The kind is copied out first, since the reset on the next line destroys the pick it
        // lives in. Resetting before storing lets a new dialog be opened even when the write is
        // refused.
        const FolderKind kind = pick->kind;
        pick.reset();
        // An empty answer stands for a cancelled or failed dialog and leaves the setting alone. It
        // is not the same as the reset button, which stores none on purpose.
        if (*answer) set_folder_setting(can_write, cx, kind, std::move(*answer));
        return;
    }
    // A sender that went away without answering would otherwise leave the pick set, and
    // start_folder_pick would then ignore further clicks on Change.
    if (pick->answer.disconnected()) pick.reset();
}

void start_folder_pick(const GeneralPageContext& cx, FolderKind kind, const std::filesystem::path& current) {
    // One dialog at a time, shared by both cards: a click on the second card while the first one's
    // dialog is open does nothing.
    if (cx.settings.folder_pick) return;
    // The dialog starts in the folder in use: one the user named, or the workspace's own.
    (void)base::make_named_folder(current, cx.workspace.dir);
    auto [tx, rx] = base::make_channel<std::optional<std::filesystem::path>>();
    const std::string title = kind == FolderKind::Scripts ? "Choose a scripts folder" : "Choose a snapshots folder";
    // The dialog blocks until the user is done, so it gets a thread of its own and the page goes
    // on drawing. The thread is detached and may outlast this frame, which is why the lambda owns
    // its sender, title and start path and holds no reference to cx.
    base::NamedThread("folder-pick", [tx = std::move(tx), title, start = current.string()]() mutable {
        auto outcome = run_folder_dialog(title, start);
        std::optional<std::filesystem::path> chosen;
        // There are two layers to look through: whether the dialog ran, and whether a folder was
        // picked. Failure and cancel both leave `chosen` empty, and it is sent in either case so
        // that the waiting pick is cleared.
        if (outcome && *outcome) chosen = std::filesystem::path(**outcome);
        tx.send(std::move(chosen));
    }).detach();
    cx.settings.folder_pick = PendingFolderPick{kind, std::move(rx)};
}

// Draws one folder's card. The buttons are placed from the right edge inwards, the name and path
// get the width that is left, and clicks are acted on after everything is painted, so one frame
// shows one consistent state.
void folder_card(core::StoreWrite can_write, const GeneralPageContext& cx, PanelEnv& env, WidgetUi& ui,
                 FolderKind kind) {
    const ThemePalette& p = env.palette;
    Painter& painter = ui.painter();
    const Rect card = ui.allocate({ui.available_width(), 56.0f});
    painter.rect_filled(card, p[kRaised], 10.0f);
    painter.rect_stroke(card, fade(p[kBorder], 0.7f), 10.0f, 1.0f);
    const bool scripts = kind == FolderKind::Scripts;
    const std::string glyph = icon::text(scripts ? char32_t(0xE1BC) : char32_t(0xE10E));
    const Vec2 gs = painter.text_size(kCardIconFont, glyph);
    painter.text({card.min.x + 18.0f, card.center().y - gs.y * 0.5f}, kCardIconFont, p[kWeakText], glyph);
    const std::filesystem::path folder = current_folder(cx.workspace.dir, cx.folders, kind);
    // The reset button is drawn just for a folder the user named. Without it the path gets 34 more
    // points.
    const bool has_override = (scripts ? cx.folders.scripts : cx.folders.snapshots).has_value();

    // Buttons from the right.
    WidgetUi row(ui.ctx(), painter, {{card.min.x + 10.0f, card.min.y}, {card.max.x - 10.0f, card.max.y}},
                 ui.id(scripts ? "scripts-card" : "snapshots-card"));
    // `row` draws nothing itself. Its id differs between the two cards and the button ids are made
    // from it, which keeps "change" on one card apart from "change" on the other.
    row.set_clip(ui.clip());
    const Vec2 change_size = painter.text_size(kButtonFont, "Change");
    float right = card.max.x - 10.0f;
    const float change_w = change_size.x + 28.0f;
    WidgetUi change_ui(ui.ctx(), painter,
                       {{right - change_w, card.center().y - 15.0f}, {right, card.center().y + 15.0f}},
                       row.id("change"));
    change_ui.set_clip(ui.clip());
    change_ui.begin_row(30.0f);
    const bool change = action_button(change_ui, p, "change", ActionKind::Secondary, true, "", "Change").clicked;
    change_ui.end_row();
    // `right` is the edge still free for the next item. With a card ending at 500 and a 50 wide
    // "Change", the button spans 412 to 490 and `right` becomes 408; the open button takes 378 to
    // 408, leaving 374; a reset button takes 344 to 374, leaving 340, so the text ends at 332.
    right -= change_w + 4.0f;
    WidgetUi open_ui(ui.ctx(), painter, {{right - 30.0f, card.center().y - 15.0f}, {right, card.center().y + 15.0f}},
                     row.id("open"));
    open_ui.set_clip(ui.clip());
    const bool open = icon_button(open_ui, p, icon::text(0xE256), "Open folder", false, 30.0f).clicked;
    right -= 34.0f;
    bool reset = false;
    if (has_override) {
        WidgetUi reset_ui(ui.ctx(), painter,
                          {{right - 30.0f, card.center().y - 15.0f}, {right, card.center().y + 15.0f}},
                          row.id("reset"));
        reset_ui.set_clip(ui.clip());
        reset = icon_button(reset_ui, p, icon::text(0xE038), "Use the default folder", false, 30.0f).clicked;
        right -= 34.0f;
    }

    const float text_x = card.min.x + 46.0f;
    // On a very narrow card the buttons can reach past the start of the text. The outer max then
    // gives a width of zero instead of a negative one.
    const float text_end = std::max(text_x, std::min(right - 8.0f, card.max.x - 10.0f));
    const std::string_view name = scripts ? "Scripts" : "Snapshots";
    const Vec2 ns = painter.text_size(kCardNameFont, name);
    painter.text({text_x, card.center().y - 9.0f - ns.y * 0.5f}, kCardNameFont, p[kStrongText], name);
    const std::string full = home_relative_path(folder);
    const std::string shown = shorten_middle(full, text_end - text_x,
                                             [&](std::string_view t) { return painter.text_size(kCardPathFont, t).x; });
    const Vec2 ps = painter.text_size(kCardPathFont, shown);
    const Rect path_rect{{text_x, card.center().y + 10.0f - ps.y * 0.5f},
                         {text_x + ps.x, card.center().y + 10.0f + ps.y * 0.5f}};
    // Still needed after shortening: shorten_middle returns at least the ellipsis, which can be
    // wider than the room there is.
    painter.push_clip({{text_x, card.min.y}, {text_end, card.max.y}});
    painter.text(path_rect.min, kCardPathFont, p[kFaintText], shown);
    painter.pop_clip();
    // The hover area is the shortened text as painted, while the hint carries the full path. The
    // setting key keeps the two cards' ids apart.
    const Response path_hover =
        interact_at(ui, path_rect, ui.id(std::string("folder") + std::string(folder_setting_key(kind))), Sense::Hover);
    hover_text(path_hover, full);

    if (change) start_folder_pick(cx, kind, folder);
    if (open) {
        // The folder may not exist yet, for instance a default one not used so far, so it is made
        // before it is shown. If that fails, the reason is posted as a note and nothing is opened.
        if (auto made = base::make_named_folder(folder, cx.workspace.dir); made) (void)reveal_in_explorer(folder / ".");
        else if (cx.notes) note_reveal_failed(*cx.notes, reveal_failure_text(folder, made.error()));
    }
    // None means the default folder, so the next frame draws the card without its reset button.
    if (reset) set_folder_setting(can_write, cx, kind, std::nullopt);
}

// Takes a StoreWrite to fit the Section signature but leaves it unnamed, because nothing is stored
// here.
void theme_cards(core::StoreWrite, const GeneralPageContext& cx, PanelEnv& env, WidgetUi& ui,
                 GeneralPageChoice& choice) {
    const auto themes = theme_palettes();
    const ThemeGrid grid = theme_grid(ui.available_width());
    std::optional<std::string_view> chosen;
    // One pass draws one row of cards and the last row may be shorter: 7 themes in 3 columns give
    // rows of 3, 3 and 1. The column count must be at least 1, or `start` would not advance.
    for (std::size_t start = 0; start < themes.size(); start += grid.columns) {
        theme_card_row(ui, themes.subspan(start, std::min(grid.columns, themes.size() - start)), grid.card_width,
                       theme_by_name(cx.workspace.app_settings.theme).name, env.palette, chosen);
        gap(ui, kThemeCardGap);
    }
    // The card of the theme in use applies it again: the palette stays.
    if (chosen) choice.theme = std::string(*chosen);
}

void font_picker(core::StoreWrite can_write, const GeneralPageContext& cx, PanelEnv& env, WidgetUi& ui) {
    const InterfaceFont& current = font_family_by_name(cx.workspace.app_settings.font);
    const Rect box = ui.allocate({kFontBoxWidth, 30.0f});
    const WidgetId id = ui.id("font");
    const Response r = interact_at(ui, box, id, Sense::Click);
    if (r.hovered) set_cursor(Cursor::PointingHand);
    // The hover shade fades between 0 and 1 instead of jumping; the id derived from the box keeps
    // its animation apart from others.
    const float h = animate_value(env.ui, derived_id(id, "hover"), r.hovered ? 1.0f : 0.0f, 0.12f);
    if (r.clicked) toggle_menu(env.ui, id, box);
    // A still picture may ask for the list open.
    if (cx.popup_request == std::optional<std::string>("font")) {
        // The request is used up here. Left in place, it would open the list again on the next
        // frame after the user closed it.
        cx.popup_request.reset();
        open_menu(env.ui, id, box);
    }
    // The open list stays under the box while the page scrolls.
    if (menu_open(env.ui, id)) open_menu(env.ui, id, box);
    paint_drop_down_box(ui.painter(), env.palette, box, current.name, h, menu_open(env.ui, id),
                        preview_font(current.name, kFontPreviewSize));
    // Filled by the list rows while menu_popup runs, so it can be read just after that call. It
    // stays empty on a frame without a pick.
    std::optional<std::string_view> chosen;
    menu_popup(env.ui, env.fonts, env.palette, id, kFontBoxWidth, false, [&](MenuBody& m) {
        menu_scroll_region(m, derived_id(id, "list"), 320.0f,
                           [&](MenuBody& list) { font_list_rows(list, current.name, chosen); });
    });
    // Picking the font already in use writes nothing and installs nothing.
    if (!chosen || *chosen == current.name) return;
    // A font that couldn't be saved is not shown either: the next start would not show it.
    if (note_choice_saved(cx, store_interface_font(can_write, cx.workspace, *chosen))) env.fonts.install(*chosen);
}

void symbol_logos(core::StoreWrite can_write, const GeneralPageContext& cx, const ThemePalette& p, WidgetUi& ui) {
    // The check box edits a local copy. The live flag follows after a successful write, so after a
    // refused click the next frame draws the box as it was.
    bool enabled = cx.logos.enabled;
    if (check_box(ui, p, enabled, "Show symbol logos").changed &&
        note_choice_saved(cx, store_symbol_logos(can_write, cx.workspace, enabled)))
        cx.logos.enabled = enabled;
    gap(ui, 10.0f);
    if (action_button(ui, p, "clear-logos", ActionKind::Secondary, true, "", "Clear saved logos").clicked) {
        // Clearing has two parts: the files on disk go here, and forget_all is a request left in
        // the shared logo state.
        clear_saved_logo_files(logos_folder(cx.workspace.dir));
        cx.logos.forget_all = true;
    }
}

void large_numbers(core::StoreWrite can_write, const GeneralPageContext& cx, const ThemePalette& p, WidgetUi& ui) {
    bool changed = false;
    for (const MarketRow& row : kMarketRows) {
        ui.begin_row(34.0f);
        const Rect label = ui.allocate({140.0f, 30.0f});
        const Vec2 ls = ui.painter().text_size({FontFamily::Proportional, 13.0f}, row.label);
        ui.painter().text({label.min.x, label.center().y - ls.y * 0.5f}, {FontFamily::Proportional, 13.0f},
                          p[kStrongText], row.label);
        std::uint8_t value = display_flag(row.group) ? 1 : 0;
        if (segmented_control(ui, p, value, kNumberStyles, std::string("numbers-") + std::string(row.label))) {
            // The style must be set before it is saved, because store_number_styles takes no value
            // and writes out the styles now in force.
            set_number_style(row.group, value == 1);
            // The write waits until the loop is over, as one setting holds the styles of all three
            // markets.
            changed = true;
        }
        ui.end_row();
    }
    // A style that couldn't be saved goes back to the stored one.
    if (changed && !note_choice_saved(cx, store_number_styles(can_write, cx.workspace))) {
        // The live styles were already changed above, so a refused write has to be undone by
        // loading the stored text again. If that can't be read either, an empty text is loaded.
        const auto stored = core::read_setting(cx.workspace, core::setting_key::number_style);
        load_number_styles(stored ? std::string_view(*stored) : std::string_view());
    }
}

void price_cache(const GeneralPageContext& cx, PanelEnv& env, WidgetUi& ui) {
    const ThemePalette& p = env.palette;
    const bool clearing = cx.cache_clearing;
    auto& sample = cx.settings.forms.cache_sample;
    // A clear that just ended leaves no sample: measure again at once.
    if (clearing) sample.reset();
    // A missing sample is tested first, so `sample->first` is read just when there is one. A
    // sample taken at 10.0 is kept at 12.9 and replaced at 13.0. From here on `sample` holds a
    // value.
    if (!sample || env.ui.now() - sample->first >= kCacheSampleSeconds)
        sample = std::pair{env.ui.now(), price_cache_bytes(data::bar_cache_folder(cx.workspace.dir))};
    // Without this an idle window would not redraw, and the size would stand still while the cache
    // grows.
    env.ui.request_repaint_after(kCacheSampleSeconds);
    small_text(ui, p[kWeakText], price_cache_text(sample->second, clearing));
    gap(ui, 10.0f);
    // The button is disabled during a clear, so a second one can't be queued from here, and in
    // demo mode.
    if (action_button(ui, p, "clear-price-cache", ActionKind::Secondary, !clearing && !cx.demo_mode, "",
                      "Clear price cache")
            .clicked)
        cx.open_requests.push_back(OpenRequest::of(OpenKind::ClearPriceCache));
}

void alerts_section(core::StoreWrite can_write, const GeneralPageContext& cx, const ThemePalette& p, WidgetUi& ui) {
    auto& switches = cx.settings.forms.alert_switches;
    // Read from the workspace once and then kept in the form state, so the page doesn't go back to
    // the settings on each frame.
    if (!switches) switches = read_alert_switches(cx.workspace);
    const BackgroundMode shown = shown_background_mode(*switches);
    small_text(ui, p[kWeakText], kAlertsWhenClosed);
    gap(ui, 4.0f);
    // `shown` stays fixed while the options edit `chosen`; the comparison after the loop is what
    // detects a click.
    BackgroundMode chosen = shown;
    for (const BackgroundModeInfo& m : kBackgroundModes) {
        const ChangeResponse r = choice_option(ui, p, chosen, m.mode, m.title);
        hover_text(r, m.hint);
        gap(ui, 2.0f);
    }
    // Acts just on the frame in which the mode changed. A returned line replaces login_error,
    // which is kept in the settings state so that the text below stays visible on later frames.
    if (chosen != shown)
        if (auto line = apply_background_mode(can_write, cx.workspace, *switches, chosen,
                                              desktop_login_entry(cx.workspace.dir)))
            cx.settings.login_error = std::move(*line);
    if (!cx.settings.login_error.empty()) {
        gap(ui, 6.0f);
        small_text(ui, p[kWeakText], cx.settings.login_error);
    }
}

void folders_section(core::StoreWrite can_write, const GeneralPageContext& cx, PanelEnv& env, WidgetUi& ui) {
    folder_card(can_write, cx, env, ui, FolderKind::Scripts);
    gap(ui, 8.0f);
    folder_card(can_write, cx, env, ui, FolderKind::Snapshots);
}

// The page's sections top to bottom: heading, body, space after.
struct Section {
    std::string_view heading;
    void (*body)(core::StoreWrite, const GeneralPageContext&, PanelEnv&, WidgetUi&, GeneralPageChoice&);
    float space_after;
};
// The theme cards alone leave a choice to the caller.
constexpr Section kSections[] = {
    {"Folders",
     [](core::StoreWrite can_write, const GeneralPageContext& c, PanelEnv& e, WidgetUi& u, GeneralPageChoice&) {
         folders_section(can_write, c, e, u);
     },
     22.0f},
    {"Theme", theme_cards, 12.0f},
    {"Font",
     [](core::StoreWrite can_write, const GeneralPageContext& c, PanelEnv& e, WidgetUi& u, GeneralPageChoice&) {
         font_picker(can_write, c, e, u);
     },
     12.0f},
    {"Symbol logos",
     [](core::StoreWrite can_write, const GeneralPageContext& c, PanelEnv& e, WidgetUi& u, GeneralPageChoice&) {
         symbol_logos(can_write, c, e.palette, u);
     },
     22.0f},
    {"Large numbers",
     [](core::StoreWrite can_write, const GeneralPageContext& c, PanelEnv& e, WidgetUi& u, GeneralPageChoice&) {
         large_numbers(can_write, c, e.palette, u);
     },
     22.0f},
    {"Price cache",
     [](core::StoreWrite, const GeneralPageContext& c, PanelEnv& e, WidgetUi& u, GeneralPageChoice&) {
         price_cache(c, e, u);
     },
     22.0f},
    {"Alerts",
     [](core::StoreWrite can_write, const GeneralPageContext& c, PanelEnv& e, WidgetUi& u, GeneralPageChoice&) {
         alerts_section(can_write, c, e.palette, u);
     },
     22.0f},
};

}  // namespace

GeneralPageChoice general_settings_page(core::StoreWrite can_write, const GeneralPageContext& cx, PanelEnv& env,
                                        WidgetUi& ui) {
    GeneralPageChoice choice;
    // Comes before the cards are drawn, so a folder that was just picked already shows in this
    // frame.
    take_folder_answer(can_write, cx);
    for (const Section& section : kSections) {
        heading(ui, env.palette, section.heading);
        section.body(can_write, cx, env, ui, choice);
        gap(ui, section.space_after);
    }
    // This section takes a context of its own type, so it is called here and not through the
    // table.
    alert_delivery_section(can_write, {cx.settings.forms.delivery, cx.workspace, cx.demo_mode}, env, ui);
    return choice;
}

}  // namespace orv::app
