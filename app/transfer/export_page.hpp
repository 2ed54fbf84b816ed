// The "Export and import" page of the settings view: export the workspace to
// a file, or preview a file and stage it for import at the next start. Every
// file dialog, export, preview and staging runs on a thread of its own.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/chart/media/file_dialog.hpp"
#include "app/transfer/firewall_hint.hpp"
#include "app/transfer/transfer_state.hpp"
#include "app/ui/painter.hpp"
#include "app/workspace_writer.hpp"
#include "base/channel.hpp"
#include "core/export/preview.hpp"
#include "core/export/sections.hpp"

namespace orv::app {

struct PanelEnv;
class WidgetUi;

inline constexpr std::uint8_t kExportImportPage = 4;

// A finished export to a file: where it went and what it left out.
struct ExportDone {
    std::string path;
    std::vector<core::LeftOutScript> left_out;
};

struct ExportImportPage {
    bool import_tab = false;
    std::array<bool, 11> include = {true, true, true, true, true, true, true, true, true, true, true};
    bool include_webhooks = false;
    std::optional<std::string> notice;
    std::optional<std::string> saved_to;
    // The script files the last export to a file could not carry.
    std::vector<core::LeftOutScript> left_out;
    std::optional<base::Receiver<DialogOutcome>> choosing_export;
    std::optional<base::Receiver<std::expected<ExportDone, std::string>>> exporting;
    std::optional<base::Receiver<DialogOutcome>> choosing_import;
    std::optional<base::Receiver<core::StorageResult<core::ImportPreview>>> reading;
    std::string import_path;
    std::optional<core::ImportPreview> preview;
    std::array<bool, 11> ticked{};
    bool replace = false;
    bool take_delivery = false;
    std::optional<base::Receiver<std::optional<std::string>>> staging;  // none: staged
    // Stage the file as soon as its preview is ready (a still picture's import).
    bool import_when_ready = false;
    // The name a received file's preview shows instead of its file name.
    std::string import_source;
    // A device transfer in either direction takes the page over while it runs.
    std::optional<SendSession> sending;
    std::optional<ReceiveState> receiving;
    std::string device_name;
    std::uint16_t port = data::transfer::kTransferPort;
    FirewallHelp firewall_help = default_firewall_help();
    // Staged: the window closes and the program starts again to apply it.
    bool close_window = false;
    // Items per section in the workspace, counted on a worker (all 0 until then or when counting failed).
    std::array<std::uint64_t, 11> counts{};
    std::optional<base::Receiver<std::optional<std::array<std::uint64_t, 11>>>> counting;
};

// What the page reads and asks of the application besides its own record,
// which it makes the first time it shows.
struct ExportPageContext {
    std::shared_ptr<ExportImportPage>& page;
    const std::filesystem::path& folder;             // the workspace's
    std::span<const std::string> dropped_files;      // onto the window in this frame
    bool other_window = false;                       // another window holds the workspace: no import
    std::function<std::uint64_t()> unsaved_scripts;  // open scripts with unsaved changes
    // Saves what is on screen; the export waits for the mark.
    std::function<WrittenMark()> save_now;
};

// What the page leaves to its caller: an import was staged, the program starts again.
struct ExportPageChoice {
    bool restart = false;
};

ExportPageChoice export_import_page(const ExportPageContext& cx, PanelEnv& env, WidgetUi& ui);

// A still picture's "transfer:" word: the page (open in the settings window)
// in a sample state; a sample send starts from the workspace writer's `mark`.
void stage_transfer_page(std::shared_ptr<ExportImportPage>& page, const std::filesystem::path& folder,
                         const std::function<WrittenMark()>& mark, std::string_view word);

// The settings window opened or closed: leftover transfer files of `folder`
// go, and an idle page starts afresh the next time it shows.
void export_page_opened(std::shared_ptr<ExportImportPage>& page, const std::filesystem::path& folder);
void export_page_closed(std::shared_ptr<ExportImportPage>& page, const std::filesystem::path& folder);

// Where the two import source cards stand on a page `width` wide from
// `top_left`: side by side from a width of 460 on, else one above the other.
std::array<Rect, 2> source_card_rects(Vec2 top_left, float width);

// "This script isn't in the export: a.py (a link).", or nothing for none.
std::optional<std::string> left_out_warning(const std::vector<core::LeftOutScript>& left_out);

// "1 script has unsaved changes. …", or nothing for none.
std::optional<std::string> unsaved_scripts_warning(std::uint64_t count);
inline constexpr std::string_view kOtherWindow = "Orvantis is open in another window. Close it, then import.";

// Shows a file's preview: every section with items that reads is ticked, Merge is chosen.
void show_import_preview(ExportImportPage& page, std::string path, core::ImportPreview preview);

}  // namespace orv::app
