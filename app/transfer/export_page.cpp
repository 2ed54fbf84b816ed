/*
 * Draws the page that exports the workspace, imports an export file and passes one between
 * devices. Slow work such as file choosers, counting, exporting, previewing and staging runs on
 * worker threads, and ExportImportPage holds a receiver for each piece under way.
 * export_import_page first lets step_workers collect finished results, which may start the next
 * piece, and then draws a transfer panel or one of the two tabs. An import is only staged here;
 * the caller is told through the returned choice when a restart is due.
 */
#include "app/transfer/export_page.hpp"

#include <ctime>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/workspace_writer.hpp"
#include "app/transfer/import_readers.hpp"
#include "app/window/desktop.hpp"
#include "app/home_path.hpp"
#include "app/theme.hpp"
#include "app/ui/icons.hpp"
#include "app/window/window.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/transfer/transfer_panels.hpp"
#include "app/transfer/transfer_sessions.hpp"
#include "app/widgets/buttons.hpp"
#include "app/widgets/choices.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/widget_ui.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "core/export/archive.hpp"
#include "core/export/backups.hpp"
#include "core/export/pending.hpp"
#include "data/transfer/discovery.hpp"

namespace orv::app {

namespace {

constexpr std::string_view kSecretsLeftOut = "API keys and passwords aren't included.";
constexpr std::string_view kMergeHelp =
    "Keeps what's here and updates anything with the same name. A backup is saved first.";
constexpr std::string_view kReplaceHelp = "Removes what's here for the items ticked above. A backup is saved first.";
constexpr std::string_view kNothingToImport = "This file has nothing in it to import.";
constexpr std::string_view kImportNotReady = "Couldn't get the import ready.";
constexpr std::string_view kWritesUnfinished = "the latest changes were still being written to the workspace.";
constexpr std::string_view kWebhookChoice = "Include webhook addresses (their paths often hold secrets)";

constexpr FontSpec kCountFont{FontFamily::Proportional, 12.5f};
constexpr FontSpec kSourceGlyphFont{FontFamily::Proportional, 30.0f};
constexpr FontSpec kSourceTitleFont{FontFamily::Medium, 14.0f};
constexpr float kSourceCardHeight = 158.0f;
constexpr float kSourceCardGap = 12.0f;
// The narrowest page on which the two source cards stand side by side.
constexpr float kSourceCardsSideBySide = 460.0f;
// The left-out scripts a warning names before it counts the rest.
constexpr std::size_t kLeftOutNamed = 3;

constexpr std::string_view kNoChooserForFiles =
    "No file chooser was found on this desktop. Install zenity to choose a file.";

// The dialog helper's sentence, worded for files rather than pictures.
std::string chooser_failure(const std::string& text) {
    // Only the one known sentence is swapped; other error texts reach the user as they came.
    return text == kNoFileChooser ? std::string(kNoChooserForFiles) : text;
}

// The save and the open dialog share this filter, so a change to the extensions here reaches both.
OpenFileDialog export_filter() { return {"Workspace exports", "Orvantis export", {"orvantis", "emberlane"}}; }

// Runs `work` on a thread of its own and hands back the one result it sends.
template <class T, class F>
base::Receiver<T> on_worker(const char* name, F work) {
    // The thread is detached and may outlive the page, so `work` must own what it uses: the
    // callers capture copies of paths, flags and write marks, not references to the page.
    auto [tx, rx] = base::make_channel<T>();
    base::NamedThread(name, [tx = std::move(tx), work = std::move(work)]() mutable {
        // The result is sent before the window is woken, so that the frame this causes can find it
        // in the channel.
        tx.send(work());
        wake_window();
    }).detach();
    // A structured binding isn't moved implicitly on return, so without std::move this would ask
    // for a copy.
    return std::move(rx);
}

// Takes the worker's result when it has come; a worker that ended without one gives `lost`.
template <class T>
std::optional<T> take(std::optional<base::Receiver<T>>& rx, T lost) {
    // This polls without waiting, as it runs in every frame. Both endings clear the receiver, so a
    // receiver that is set means work under way; page_idle and the busy flags rely on that.
    if (!rx) return std::nullopt;
    if (auto v = rx->try_recv()) {
        rx.reset();
        return v;
    }
    // Checked after the channel has been tried, since a worker that finished normally also closes
    // its end. Without this case a worker that died would leave the page busy for good.
    if (rx->disconnected()) {
        rx.reset();
        return lost;
    }
    return std::nullopt;
}

std::string created_text(const core::Manifest& m) {
    // The stored time is in milliseconds: 1700000000000 becomes 1700000000 seconds, which is then
    // shown in this computer's time zone.
    const std::time_t t = static_cast<std::time_t>(m.created / 1000);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char buf[64];
    // The dash in %-d is an extension of the C library that drops the day's padding, as in "5 Mar
    // 2024, 09:07".
    std::strftime(buf, sizeof buf, "%-d %b %Y, %H:%M", &tm);
    return fmt::format("Exported {} \u00b7 Version {}", buf, m.app);
}

// The export a send offers is the one the Export button would write now:
// it waits for the workspace writes handed over before it.
void start_sending(const std::filesystem::path& folder, ExportImportPage& page, WrittenMark written,
                   std::string code = {}) {
    // The ticks and the webhook choice are copied here, so the callback below doesn't read the
    // page and later clicks don't alter this export.
    std::vector<core::Section> sections;
    for (core::Section s : core::all_sections)
        if (page.include[static_cast<std::size_t>(s)]) sections.push_back(s);
    const bool webhooks = page.include_webhooks;
    page.notice.reset();
    page.saved_to.reset();
    page.left_out.clear();
    // This replaces whatever session the page held, so a caller that restarts a send has to end
    // the old session first.
    page.sending = begin_send_session(
        [folder, sections, webhooks,
         written](const std::filesystem::path& target) -> std::expected<PreparedExport, std::string> {
            // The wait has a limit. When it runs out the send fails with a message rather than
            // offering an export that lacks the latest changes.
            if (!written.wait(kWorkspaceWriterWait))
                return std::unexpected("Couldn't get your data ready: " + std::string(kWritesUnfinished));
            // The export fills this list through the pointer in its options, so it has to outlive
            // that call; only the finished warning text is handed on.
            std::vector<core::LeftOutScript> left_out;
            auto m = core::export_workspace(folder, sections, target,
                                            core::ExportOptions{webhooks, &left_out, &import_loader_problem, folder});
            if (!m) return std::unexpected("Couldn't get your data ready: " + m.error().text());
            return PreparedExport{left_out_warning(left_out)};
        },
        folder, std::move(code));
}

using Counts = std::optional<std::array<std::uint64_t, 11>>;

// Counted once what is on screen is written: the window's lists, layouts and
// settings live in memory first.
void start_counting(ExportImportPage& page, const std::filesystem::path& folder, WrittenMark written) {
    page.counting = on_worker<Counts>("export-count", [folder, written]() -> Counts {
        // A timeout and a failed count both give an empty result, which step_workers turns into
        // zeros without a notice.
        if (!written.wait(kWorkspaceWriterWait)) return std::nullopt;
        auto counts = core::workspace_section_counts(folder);
        if (!counts) return std::nullopt;
        // Indexed by the section's enum value, so 11 has to stay above the highest one. Sections
        // the count doesn't mention keep their 0.
        std::array<std::uint64_t, 11> out{};
        for (auto [s, n] : *counts) out[static_cast<std::size_t>(s)] = n;
        return out;
    });
}

bool page_idle(const ExportImportPage& page) {
    // An open preview counts as busy although no thread runs, so closing the window keeps it and a
    // dropped file can't replace it. Counting is left out on purpose: it must not block a drop,
    // and export_page_opened checks it separately.
    return !page.choosing_export && !page.exporting && !page.choosing_import && !page.reading && !page.staging &&
           !page.preview && !page.sending && !page.receiving;
}

void start_reading(ExportImportPage& page, std::string path, std::string source = {}) {
    // The fields are set before the worker starts because its capture copies `import_path`. An
    // empty source means the file came from this computer, and the preview's heading then uses the
    // file name.
    page.import_path = std::move(path);
    page.import_source = std::move(source);
    page.reading = on_worker<core::StorageResult<core::ImportPreview>>(
        "import-preview", [path = page.import_path] { return core::preview_import(path, &import_loader_problem); });
}

void preview_received(ExportImportPage& page, ReceivedExport got) {
    start_reading(page, got.path.string(), std::move(got.peer));
}

// While a transfer runs the page is its panel alone; true when it drew one.
bool transfer_panels(const ExportPageContext& cx, ExportImportPage& page, const ThemePalette& palette, WidgetUi& ui) {
    const std::filesystem::path folder = cx.folder;
    const std::uint16_t port = page.port;
    if (page.sending) {
        // Stepped before drawing, so the panel shows this frame's state.
        step_send_session(*page.sending, folder, page.device_name, port);
        const SendPanelActions act = send_panel(ui, palette, *page.sending, page.device_name, page.firewall_help);
        if (act.start_again) {
            // The old session is ended while the page still holds it, since start_sending
            // overwrites it. The new attempt takes a fresh write mark and so includes changes made
            // since the first.
            end_send_session(*page.sending, folder);
            start_sending(folder, page, cx.save_now());
        } else if (act.close) {
            end_send_session(*page.sending, folder);
            page.sending.reset();
        }
        return true;
    }
    if (page.receiving) {
        if (auto got = step_receive_session(*page.receiving)) {
            // The session is dropped before the preview starts. Returning false then lets the same
            // frame draw the Import tab, whose buttons stay disabled while the file is read.
            page.receiving.reset();
            page.import_tab = true;
            preview_received(page, std::move(*got));
            return false;
        }
        const ReceivePanelActions act = receive_panel(ui, palette, *page.receiving, page.firewall_help);
        if (act.close) {
            // The session stops before its files are removed, so it isn't still writing when they
            // go.
            stop_receive_session(*page.receiving);
            page.receiving.reset();
            core::remove_transfer_files(folder);
            return true;
        }
        // A click on close has already returned above, so it can't also start a new attempt in the
        // same frame.
        if (act.try_again || receive_should_start(*page.receiving))
            start_receive_session(*page.receiving, folder, page.device_name, port);
        return true;
    }
    return false;
}

// Stages the ticked sections of the previewed file; the program applies them
// when it starts again.
void start_import_worker(const ExportPageContext& cx, ExportImportPage& page) {
    // The choice is put together from the page now and captured by value, so ticks changed while
    // the worker runs have no effect on it.
    core::StageChoice choice;
    for (core::Section s : core::all_sections)
        if (page.ticked[static_cast<std::size_t>(s)]) choice.items.push_back(s);
    choice.replace = page.replace;
    choice.delivery = page.take_delivery;
    page.notice.reset();
    // The backup made first holds what is on screen.
    const WrittenMark written = cx.save_now();
    // An empty optional means the import was staged, and a text is the reason it wasn't. A failed
    // wait returns before staging, so nothing is replaced without an up-to-date backup.
    page.staging = on_worker<std::optional<std::string>>(
        "import-stage", [folder = cx.folder, path = page.import_path, choice, written]() -> std::optional<std::string> {
            if (!written.wait(kWorkspaceWriterWait))
                return "Couldn't back up the workspace: " + std::string(kWritesUnfinished);
            auto r = core::stage_import(folder, path, choice);
            if (!r) return r.error().text();
            return std::nullopt;
        });
}

// A preview with at least one section ticked, nothing else under way, and no
// other window on the workspace.
bool import_ready(const ExportPageContext& cx, const ExportImportPage& page) {
    if (!page.preview || page.choosing_import || page.reading || page.staging || cx.other_window) return false;
    // This guards the automatic start after a preview. The Import button works out its own
    // condition while it draws the rows, so a new condition has to be added in both places.
    return std::ranges::any_of(page.ticked, [](bool t) { return t; });
}

// Returns true in the one frame that collects a successful staging. Chooser results are handled
// before the work they lead to, so a path picked for import starts a read, and a finished read may
// start staging, within the same pass.
bool step_workers(const ExportPageContext& cx, ExportImportPage& page) {
    bool restart = false;
    const std::filesystem::path folder = cx.folder;
    // Two optionals are nested here: the outer one says that a result came, the inner one is empty
    // when counting failed. Failure shows as zeros.
    if (auto counted = take(page.counting, Counts())) page.counts = counted->value_or(std::array<std::uint64_t, 11>{});
    // The layers are a result that came, a chooser that worked and a path that was picked. When
    // the last is empty nothing happens: no export starts and no message appears.
    if (auto chosen = take(page.choosing_export, DialogOutcome(std::unexpected(std::string(kFileChooserFailed))))) {
        if (!*chosen) page.notice = chooser_failure(chosen->error());
        else if (**chosen) {
            // The ticks are read when the chooser returns, not when Export was clicked. The boxes
            // stay live in between, so changes made while it is open count.
            std::vector<core::Section> sections;
            for (core::Section s : core::all_sections)
                if (page.include[static_cast<std::size_t>(s)]) sections.push_back(s);
            const bool webhooks = page.include_webhooks;
            const WrittenMark written = cx.save_now();  // the export then holds what is on screen
            page.exporting = on_worker<std::expected<ExportDone, std::string>>(
                "export",
                [folder, sections, webhooks, written,
                 path = core::export_archive_path(***chosen).string()]() -> std::expected<ExportDone, std::string> {
                    if (!written.wait(kWorkspaceWriterWait))
                        return std::unexpected("Couldn't export: " + std::string(kWritesUnfinished));
                    // The path kept here is the one export_archive_path gave back, which may
                    // differ from the text picked, so "Saved to" names the file really written.
                    ExportDone done{path, {}};
                    auto m = core::export_workspace(
                        folder, sections, path, core::ExportOptions{webhooks, &done.left_out, &import_loader_problem});
                    if (!m) return std::unexpected("Couldn't export: " + m.error().text());
                    return done;
                });
        }
    }
    if (auto done = take(page.exporting,
                         std::expected<ExportDone, std::string>(std::unexpected(std::string("Couldn't export."))))) {
        if (*done) {
            page.saved_to = std::move((*done)->path);
            page.left_out = std::move((*done)->left_out);
        } else {
            page.notice = done->error();
        }
    }
    if (auto chosen = take(page.choosing_import, DialogOutcome(std::unexpected(std::string(kFileChooserFailed))))) {
        if (!*chosen) page.notice = chooser_failure(chosen->error());
        else if (**chosen) start_reading(page, ***chosen);
    }
    if (auto read = take(page.reading, core::StorageResult<core::ImportPreview>(std::unexpected(
                                           core::StorageError::message(std::string(kImportNotReady)))))) {
        if (!*read) {
            page.notice = read->error().text();
        } else {
            // The path parameter is taken by value, so handing over the page's own field is fine:
            // the copy exists before the field is assigned.
            show_import_preview(page, page.import_path, std::move(**read));
            // take has already cleared `reading`, which import_ready requires to be empty.
            // Sections with a problem or a warning start unticked, so this path leaves them out.
            if (page.import_when_ready && import_ready(cx, page)) start_import_worker(cx, page);
        }
        // Cleared after a failed read too, so that the next file opened isn't imported without a
        // click.
        page.import_when_ready = false;
    }
    if (auto staged = take(page.staging, std::optional<std::string>(std::string(kImportNotReady)))) {
        if (*staged) {
            page.notice = **staged;
        } else {
            restart = true;
            page.close_window = true;
        }
    }
    return restart;
}

void export_side(const ExportPageContext& cx, ExportImportPage& page, const ThemePalette& palette, WidgetUi& ui) {
    group_heading(ui, palette[kStrongText], "INCLUDE");
    ui.begin_row(ui.interaction_height);
    if (pill_button(ui, palette, "select-all", "Select all", false).clicked) page.include.fill(true);
    if (pill_button(ui, palette, "select-none", "Select none", false).clicked) page.include.fill(false);
    ui.end_row();
    // Taken after the row has ended, when the cursor is back at the left edge; the counts below
    // are right-aligned to it.
    const float right = ui.cursor().x + ui.available_width();
    for (core::Section s : core::all_sections) {
        bool& flag = page.include[static_cast<std::size_t>(s)];
        // The returned rectangle places the count on the same line as its box. The numbers stay 0
        // until the counting worker reports.
        const Response row = check_box(ui, palette, flag, core::section_label(s));
        const std::string count = std::to_string(page.counts[static_cast<std::size_t>(s)]);
        const Vec2 size = ui.painter().text_size(kCountFont, count);
        ui.painter().text({right - size.x, row.rect.center().y - size.y * 0.5f}, kCountFont, palette[kFaintText],
                          count);
    }
    check_box(ui, palette, page.include_webhooks, kWebhookChoice);
    small_text(ui, palette[kWeakText], kSecretsLeftOut);
    if (page.include[static_cast<std::size_t>(core::Section::Scripts)])
        if (auto warning = unsaved_scripts_warning(cx.unsaved_scripts())) small_text(ui, palette[kWarning], *warning);
    // Covers the chooser as well as the writing, so a second click can't open another dialog or
    // begin a send halfway through an export.
    const bool busy = page.choosing_export || page.exporting;
    bool any = false;
    for (bool b : page.include) any |= b;
    if (action_button(ui, palette, "export", ActionKind::Primary, any && !busy, "", busy ? "Exporting" : "Export")
            .clicked) {
        // The last outcome is cleared before the chooser opens, so cancelling leaves no old "Saved
        // to" line that looks like a new export.
        page.notice.reset();
        page.saved_to.reset();
        page.left_out.clear();
        // The dialog blocks until it is answered, so it runs on a worker and the window keeps
        // drawing.
        page.choosing_export = on_worker<DialogOutcome>("export-picker", [] {
            return run_save_file_dialog({export_filter(), "orvantis-" + core::local_date_stamp() + ".orvantis"});
        });
    }
    if (action_button(ui, palette, "send", ActionKind::Secondary, any && !busy, "", "Send to another device").clicked) {
        // The panel replaces this tab from the next frame; start_sending has cleared `saved_to`,
        // so the block below is skipped for the rest of this one.
        start_sending(cx.folder, page, cx.save_now());  // the export then holds what is on screen
    }
    if (page.saved_to) {
        ui.begin_row(30.0f);
        small_text(ui, palette[kWeakText], "Saved to " + home_relative_path(*page.saved_to));
        // A path with no folder part has an empty parent, and the click then does nothing.
        if (action_button(ui, palette, "show-in-folder", ActionKind::Secondary, true, "", "Show in folder").clicked)
            if (const std::filesystem::path parent = std::filesystem::path(*page.saved_to).parent_path();
                !parent.empty())
                if (auto shown = reveal_in_explorer(parent / "."); !shown)
                    page.notice = "Couldn't open the folder: " + shown.error();
        ui.end_row();
        if (auto warning = left_out_warning(page.left_out)) small_text(ui, palette[kWarning], *warning);
    }
}

// A source of an import in a raised card: its glyph, its title and one button;
// true when the button was clicked.
bool source_card(WidgetUi& ui, const ThemePalette& palette, Rect card, std::string_view key, bool enabled,
                 char32_t glyph, std::string_view title, std::string_view button) {
    Painter& p = ui.painter();
    // Only the painting depends on visibility. The button below is run either way.
    if (ui.visible(card)) {
        p.rect_filled(card, palette[kRaised], 12.0f);
        p.rect_stroke(card, fade(palette[kBorder], 0.7f), 12.0f, 1.0f);
        const std::string mark = icon::text(glyph);
        const Vec2 mark_size = p.text_size(kSourceGlyphFont, mark);
        p.text({card.center().x - mark_size.x * 0.5f, card.min.y + 42.0f - mark_size.y * 0.5f}, kSourceGlyphFont,
               palette[kWeakText], mark);
        const Vec2 title_size = p.text_size(kSourceTitleFont, title);
        p.text({card.center().x - title_size.x * 0.5f, card.min.y + 78.0f - title_size.y * 0.5f}, kSourceTitleFont,
               palette[kStrongText], title);
    }
    // The button's width as the button makes it, so that it stands centred.
    const float width = std::max(p.text_size(kButtonFont, button).x + 28.0f, 72.0f);
    // Half the width on either side of the card's centre. A label 60 wide gives a button of 88,
    // while one 30 wide would give 58 and is raised to the minimum of 72.
    const float left = card.center().x - width * 0.5f;
    // A small layout of its own places the button 100 to 132 below the card's top, leaving 26 of
    // the 158 under it. It takes over the page's scope and clip, so the button is cut off where
    // the page is.
    WidgetUi row(ui.ctx(), p, {{left, card.min.y + 100.0f}, {left + width, card.min.y + 132.0f}}, ui.scope());
    row.set_clip(ui.clip());
    return action_button(row, palette, key, ActionKind::Secondary, enabled, "", button).clicked;
}

void source_cards(ExportImportPage& page, const ThemePalette& palette, WidgetUi& ui) {
    const bool idle = !page.choosing_import && !page.reading && !page.staging;
    const float width = ui.available_width();
    // A trial layout at the origin gives the height to reserve: the second card's bottom edge, 158
    // when side by side and 158 + 12 + 158 = 328 when stacked. The next line lays the cards out at
    // their real place.
    const float height = source_card_rects({0.0f, 0.0f}, width)[1].max.y;
    const auto [file, device] = source_card_rects(ui.allocate({width, height}).min, width);
    // headless() is asked after the card has been drawn, so without a display the card still
    // appears but a click opens no dialog.
    if (source_card(ui, palette, file, "choose-file", idle, icon::kImportFromFile, "From a file", "Choose file") &&
        !headless()) {
        page.notice.reset();
        page.choosing_import = on_worker<DialogOutcome>("import-picker", [] {
            OpenFileDialog d = export_filter();
            d.title = "Import";
            return run_open_file_dialog(d);
        });
    }
    if (source_card(ui, palette, device, "receive", idle, icon::kImportFromDevice, "From another device", "Receive")) {
        page.notice.reset();
        // Only an empty session is made here. From the next frame transfer_panels takes the page
        // over and starts the session once receive_should_start agrees or the user tries again.
        page.receiving.emplace();
    }
}

void import_preview_page(const ExportPageContext& cx, ExportImportPage& page, const ThemePalette& palette,
                         WidgetUi& ui) {
    const bool busy = page.choosing_import || page.reading || page.staging;
    // This refers into `page.preview`, so it must not be used after the Cancel branch below has
    // reset that.
    const core::ImportPreview& p = *page.preview;
    group_heading(
        ui, palette[kStrongText],
        "Import from " + (page.import_source.empty() ? std::filesystem::path(page.import_path).filename().string()
                                                     : page.import_source));
    small_text(ui, palette[kWeakText], created_text(p.manifest));
    bool any = false;
    for (auto [s, n] : p.counts) {
        bool& flag = page.ticked[static_cast<std::size_t>(s)];
        if (auto problem = p.problems.find(s); problem != p.problems.end()) {
            // The tick is forced off in each frame and no box is drawn, so a section with a
            // problem can't reach the staging worker.
            flag = false;
            small_text(ui, palette[kWarning], problem->second);
            continue;
        }
        check_box(ui, palette, flag, fmt::format("{} ({})", core::section_label(s), n));
        // A warning doesn't lock the section: it starts unticked, but the user may tick it.
        if (auto warning = p.warnings.find(s); warning != p.warnings.end())
            small_text(ui, palette[kWarning], warning->second);
        any |= flag;
    }
    // The offer depends on the Alerts tick set in the loop above, so it appears and goes in the
    // same frame as that click.
    if (!p.delivery.empty() && page.ticked[static_cast<std::size_t>(core::Section::Alerts)]) {
        std::string targets;
        for (const auto& [key, value] : p.delivery) targets += (targets.empty() ? "" : ", ") + value;
        check_box(ui, palette, page.take_delivery, "Also send this computer's alerts to " + targets);
    }
    if (!p.webhook_hosts.empty())
        small_text(ui, palette[kWarning],
                   fmt::format("Alerts in this file send to {}.", fmt::join(p.webhook_hosts, ", ")));
    // Scripts are recognised by the ending ".py" alone, in lower case. Further down, the warning
    // is shown while the Scripts section is ticked.
    const std::uint64_t python =
        std::count_if(p.scripts.begin(), p.scripts.end(), [](const std::string& n) { return n.ends_with(".py"); });
    if (python > 0 && page.ticked[static_cast<std::size_t>(core::Section::Scripts)])
        small_text(ui, palette[kWarning],
                   (python == 1 ? std::string("This file has a Python script")
                                : fmt::format("This file has {} Python scripts", python)) +
                       ", and Python has full access to this computer. Nothing will run until you press Run in the "
                       "Script Editor.");
    choice_value(ui, palette, page.replace, false, "Merge");
    choice_value(ui, palette, page.replace, true, "Replace");
    small_text(ui, palette[kWeakText], page.replace ? kReplaceHelp : kMergeHelp);
    const bool other_window = cx.other_window;
    if (other_window) small_text(ui, palette[kWarning], kOtherWindow);
    // Staging is tested first, so "Importing" replaces either of the other labels while the worker
    // runs.
    const std::string_view label = page.staging   ? "Importing"
                                   : page.replace ? "Replace and restart"
                                                  : "Import and restart";
    ui.begin_row(32.0f);
    const bool start = action_button(ui, palette, "import", page.replace ? ActionKind::Danger : ActionKind::Primary,
                                     any && !busy && !other_window, "", label)
                           .clicked;
    // Locked during staging, since dropping the preview wouldn't stop the worker and its restart
    // would still follow.
    const bool cancel =
        action_button(ui, palette, "cancel-import", ActionKind::Secondary, !page.staging, "", "Cancel").clicked;
    ui.end_row();
    if (start) {
        start_import_worker(cx, page);
    } else if (cancel) {
        // A received file the user declines does not stay behind.
        page.preview.reset();
        page.import_source.clear();
        page.notice.reset();
        core::remove_transfer_file(cx.folder, true);
    }
}

void import_side(const ExportPageContext& cx, ExportImportPage& page, const ThemePalette& palette, WidgetUi& ui) {
    if (page.preview) import_preview_page(cx, page, palette, ui);
    else source_cards(page, palette, ui);
}

}  // namespace

void show_import_preview(ExportImportPage& page, std::string path, core::ImportPreview preview) {
    page.import_path = std::move(path);
    page.preview = std::move(preview);
    // Ticks of the previous file are wiped first. Sections this file doesn't contain therefore
    // stay off, and import_ready doesn't count leftovers.
    page.ticked = {};
    for (auto [s, n] : page.preview->counts)
        page.ticked[static_cast<std::size_t>(s)] =
            !page.preview->problems.contains(s) && !page.preview->warnings.contains(s);
    // Each new file starts as a merge, so a Replace chosen for an earlier one doesn't carry over.
    page.replace = false;
    page.take_delivery = false;
    page.notice.reset();
    // This has to follow the reset above, which would otherwise wipe the message.
    if (page.preview->counts.empty()) page.notice = std::string(kNothingToImport);
}

void stage_transfer_page(std::shared_ptr<ExportImportPage>& shown, const std::filesystem::path& folder,
                         const std::function<WrittenMark()>& mark, std::string_view word) {
    constexpr std::string_view kSampleCode = "428913";
    constexpr std::string_view kSamplePeer = "Laptop";
    // The caller opened the settings window on this page first (which may
    // start the page afresh), so the page is taken after it.
    if (!shown) shown = std::make_shared<ExportImportPage>();
    ExportImportPage& page = *shown;
    // The word is a step with an optional argument: "send:123456" gives the step "send" and the
    // argument "123456". Without a colon, find returns npos and substr takes the whole word.
    const auto colon = word.find(':');
    std::string_view step = word.substr(0, colon);
    const std::optional<std::string> arg =
        colon == std::string_view::npos ? std::nullopt : std::optional<std::string>(word.substr(colon + 1));
    // A platform suffix shows that platform's firewall aid, whatever this system is.
    if (step.ends_with("@windows") || step.ends_with("@mac")) {
        page.firewall_help.platform =
            step.ends_with("@windows") ? PermissionPlatform::Windows : PermissionPlatform::MacOs;
        // The suffix belongs to the step, so it stands before the colon, as in
        // "receive@mac:123456". It is cut off here so that the comparisons below see the bare
        // step.
        step = step.substr(0, step.find('@'));
    }
    float progress = 0.62f;
    if (arg) {
        // A number is read as a percentage: "sending:40" shows 0.4. For steps whose argument is a
        // code or a path the value goes unused.
        if (auto v = base::parse_number(*arg)) progress = static_cast<float>(*v / 100.0);
    }
    // Fills in a session by hand instead of calling begin_send_session, so no export is prepared
    // for these pictures.
    auto sample_send = [&](SendState::Kind kind) {
        SendSession s;
        s.code = std::string(kSampleCode);
        s.state.kind = kind;
        s.state.peer = std::string(kSamplePeer);
        s.state.progress = progress;
        if (kind == SendState::Kind::Failed) s.state.message = "Too many wrong codes. Start again.";
        page.sending = std::move(s);
    };
    auto sample_receive = [&](std::string code) {
        page.receiving.emplace();
        page.receiving->code = std::move(code);
        page.import_tab = true;
        // The pointer leads into `page.receiving` and holds until that is reset or filled again;
        // the callers use it at once.
        return &*page.receiving;
    };
    if (step == "send" || step == "copied") {
        // This begins a real send. Only "send" takes a code from the argument; "copied" keeps the
        // sample code.
        start_sending(folder, page, mark(), step == "send" && arg ? *arg : std::string(kSampleCode));
        // start_sending has just filled `sending`, so it can be dereferenced without a test.
        page.sending->copied_still = step == "copied";
    } else if (step == "sent") {
        sample_send(SendState::Kind::Sent);
    } else if (step == "sending") {
        sample_send(SendState::Kind::Sending);
    } else if (step == "send-failed") {
        sample_send(SendState::Kind::Failed);
    } else if (step == "code" || step == "receive") {
        sample_receive(arg.value_or(""));
    } else if (step == "wrong") {
        sample_receive("")->error = data::transfer::ReceiveFailure{data::transfer::ReceiveError::WrongCode, {}};
    } else if (step == "notfound") {
        sample_receive(std::string(kSampleCode))->error =
            data::transfer::ReceiveFailure{data::transfer::ReceiveError::NotFound, {}};
    } else if (step == "receiving") {
        auto* r = sample_receive(std::string(kSampleCode));
        r->peer = {PeerState::Kind::Receiving, std::string(kSamplePeer), progress};
    } else if (step == "import") {
        page.import_tab = true;
    } else if (step == "saved") {
        page.saved_to = (folder / "orvantis-export.orvantis").string();
    } else if ((step == "review" || step == "import-now") && arg) {
        // Both steps need a path and do nothing without one. "review" stops at the preview, while
        // "import-now" goes on to stage the file.
        page.import_tab = true;
        start_reading(page, *arg);
        // Setting this after the read has started is early enough, because the result is collected
        // by step_workers in a later frame.
        page.import_when_ready = step == "import-now";
    }
}

ExportPageChoice export_import_page(const ExportPageContext& cx, PanelEnv& env, WidgetUi& ui) {
    if (!cx.page) {
        cx.page = std::make_shared<ExportImportPage>();
        // Counting starts along with a new page and isn't repeated for it. Fresh numbers come from
        // export_page_opened dropping the old page.
        start_counting(*cx.page, cx.folder, cx.save_now ? cx.save_now() : WrittenMark{});
    }
    ExportImportPage& page = *cx.page;
    if (page.device_name.empty()) page.device_name = this_device_name();
    // Runs before any drawing and before the early return below, so finished work is collected and
    // a restart reported even while a transfer panel fills the page.
    const ExportPageChoice choice{step_workers(cx, page)};
    // A file dropped onto the window while nothing else runs is previewed; only the first counts.
    if (!cx.dropped_files.empty() && page_idle(page)) {
        page.import_tab = true;
        page.notice.reset();
        start_reading(page, cx.dropped_files.front());
    }
    const ThemePalette& palette = env.palette;
    if (transfer_panels(cx, page, palette, ui)) return choice;
    ui.begin_row(ui.interaction_height);
    // The clicks are applied before the tab's content is chosen, so the new side appears in the
    // same frame.
    if (pill_button(ui, palette, "export-tab", "Export", !page.import_tab).clicked) page.import_tab = false;
    if (pill_button(ui, palette, "import-tab", "Import", page.import_tab).clicked) page.import_tab = true;
    ui.end_row();
    ui.add_space(8.0f);
    if (page.import_tab) import_side(cx, page, palette, ui);
    else export_side(cx, page, palette, ui);
    // Stands below either tab. While a transfer panel is up the function has already returned, so
    // a notice waits until it closes.
    if (page.notice) small_text(ui, palette[kDown], *page.notice);
    return choice;
}

std::array<Rect, 2> source_card_rects(Vec2 top_left, float width) {
    const bool side_by_side = width >= kSourceCardsSideBySide;
    // A width of 500 gives two cards of 244 with the second starting at 256, which leaves the gap
    // of 12. A width of 400 is under the limit, so both cards are 400 wide and the second starts
    // 170 lower.
    const float w = side_by_side ? (width - kSourceCardGap) * 0.5f : width;
    const Vec2 second = side_by_side ? Vec2{top_left.x + width - w, top_left.y}
                                     : Vec2{top_left.x, top_left.y + kSourceCardHeight + kSourceCardGap};
    return {Rect{top_left, {top_left.x + w, top_left.y + kSourceCardHeight}},
            Rect{second, {second.x + w, second.y + kSourceCardHeight}}};
}

std::optional<std::string> left_out_warning(const std::vector<core::LeftOutScript>& left_out) {
    if (left_out.empty()) return std::nullopt;
    std::string names;
    // Five left-out scripts give three names with their reasons, then "and 2 more"; exactly three
    // give just the names.
    for (std::size_t i = 0; i < left_out.size() && i < kLeftOutNamed; ++i)
        names += fmt::format("{}{} ({})", i ? ", " : "", left_out[i].name, left_out[i].why);
    if (left_out.size() > kLeftOutNamed) names += fmt::format(" and {} more", left_out.size() - kLeftOutNamed);
    return fmt::format("{}: {}.",
                       left_out.size() == 1 ? "This script isn't in the export" : "These scripts aren't in the export",
                       names);
}

std::optional<std::string> unsaved_scripts_warning(std::uint64_t count) {
    if (count == 0) return std::nullopt;
    if (count == 1) return std::string("1 script has unsaved changes. Save it to include them.");
    return fmt::format("{} scripts have unsaved changes. Save them to include them.", count);
}

void export_page_opened(std::shared_ptr<ExportImportPage>& page, const std::filesystem::path& folder) {
    core::remove_transfer_files(folder);
    // An idle page is dropped so that the window opens with fresh counts and no old messages. One
    // that is still counting is kept, so its result isn't thrown away.
    if (page && page_idle(*page) && !page->counting) page.reset();
}

void export_page_closed(std::shared_ptr<ExportImportPage>& page, const std::filesystem::path& folder) {
    // A device transfer does not outlive its window: its thread ends, its files go.
    if (page) {
        if (page->sending) end_send_session(*page->sending, folder);
        if (page->receiving) stop_receive_session(*page->receiving);
        // Cleared so that page_idle at the end no longer sees a transfer and can let the page go.
        page->sending.reset();
        page->receiving.reset();
    }
    // Done after both sessions have been ended, and also when there is no page, so leftover files
    // go either way.
    core::remove_transfer_files(folder);
    // Work under way keeps its page, so its result is still taken when the window opens again.
    if (page && page_idle(*page)) page.reset();
}

}  // namespace orv::app
