// The "Export and import" page of the settings view: export the workspace to
// a file, or preview a file and stage it for import at the next start. Every
// file dialog, export, preview and staging runs on a thread of its own.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "app/chart/media/file_dialog.hpp"
#include "app/transfer/transfer_state.hpp"
#include "base/channel.hpp"
#include "core/export/preview.hpp"

namespace orv::app {

class App;
struct PanelEnv;
class WidgetUi;

inline constexpr std::uint8_t kExportImportPage = 4;

struct ExportImportPage {
    bool import_tab = false;
    std::array<bool, 11> include = {true, true, true, true, true, true, true, true, true, true, true};
    bool include_webhooks = false;
    std::optional<std::string> notice;
    std::optional<std::string> saved_to;
    std::optional<base::Receiver<DialogOutcome>> choosing_export;
    std::optional<base::Receiver<std::expected<std::string, std::string>>> exporting;
    std::optional<base::Receiver<DialogOutcome>> choosing_import;
    std::optional<base::Receiver<core::StorageResult<core::ImportPreview>>> reading;
    std::string import_path;
    std::optional<core::ImportPreview> preview;
    std::array<bool, 11> ticked{};
    bool replace = false;
    bool take_delivery = false;
    std::optional<base::Receiver<std::optional<std::string>>> staging;  // none: staged
    // The name a received file's preview shows instead of its file name.
    std::string import_source;
    // A device transfer in either direction takes the page over while it runs.
    std::optional<SendSession> sending;
    std::optional<ReceiveState> receiving;
    std::string device_name;
    std::uint16_t port = data::transfer::kTransferPort;
    // Staged: the window closes and the program starts again to apply it.
    bool close_window = false;
};

void export_import_page(App& app, PanelEnv& env, WidgetUi& ui);

// A still picture's "transfer:" word: the page opened in a sample state.
void stage_transfer_page(App& app, std::string_view word);

// Shows a file's preview: every section with items that reads is ticked, Merge is chosen.
void show_import_preview(ExportImportPage& page, std::string path, core::ImportPreview preview);

}  // namespace orv::app
