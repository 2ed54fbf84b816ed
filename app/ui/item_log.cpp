// The toolkit's test hooks (it is built with IMGUI_ENABLE_TEST_ENGINE and
// calls them only while ImGuiContext::TestEngineHookItems is set) and the
// per-frame record they fill.
#include "app/ui/item_log.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <unordered_map>

namespace orv::app {
namespace {

struct ItemLogState {
    int frame = -1;
    std::vector<LoggedItem> items;
    std::unordered_map<WidgetId, std::string> keys;
    std::unordered_map<WidgetId, std::string> labels;
    std::string debug_label;  // the buffer the toolkit's ID tool reads
};

Rect rect_of(const ImRect& r) { return {{r.Min.x, r.Min.y}, {r.Max.x, r.Max.y}}; }

// The log of `ctx` with the records of its current frame, or none.
ItemLogState* log_of(ImGuiContext* ctx) {
    if (!ctx || !ctx->TestEngineHookItems || !ctx->TestEngine) return nullptr;
    auto* log = static_cast<ItemLogState*>(ctx->TestEngine);
    if (log->frame != ctx->FrameCount) {
        log->frame = ctx->FrameCount;
        log->items.clear();
        log->keys.clear();
        log->labels.clear();
    }
    return log;
}

void resolve(ItemLogState& log) {
    for (LoggedItem& item : log.items) {
        if (item.key.empty())
            if (auto it = log.keys.find(item.id); it != log.keys.end()) item.key = it->second;
        if (auto it = log.labels.find(item.id); it != log.labels.end()) item.label = it->second;
    }
}

}  // namespace

void start_item_log() {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (!ctx || ctx->TestEngine) return;
    ctx->TestEngine = new ItemLogState;
    ctx->TestEngineHookItems = true;
}

void stop_item_log() {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (!ctx || !ctx->TestEngine) return;
    delete static_cast<ItemLogState*>(ctx->TestEngine);
    ctx->TestEngine = nullptr;
    ctx->TestEngineHookItems = false;
}

const std::vector<LoggedItem>& logged_items() {
    static const std::vector<LoggedItem> none;
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (!ctx || !ctx->TestEngine) return none;
    auto& log = *static_cast<ItemLogState*>(ctx->TestEngine);
    resolve(log);
    return log.items;
}

bool item_log_running() { return log_of(ImGui::GetCurrentContext()) != nullptr; }

void note_item_key(WidgetId id, std::string_view key) {
    if (ItemLogState* log = log_of(ImGui::GetCurrentContext())) log->keys[id] = std::string(key);
}

void note_item_label(WidgetId id, std::string_view label) {
    if (ItemLogState* log = log_of(ImGui::GetCurrentContext())) log->labels[id] = std::string(label);
}

}  // namespace orv::app

// The hooks themselves, in the global namespace where the toolkit declares them.

void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, ImGuiID id, const ImRect& bb, const ImGuiLastItemData*) {
    using namespace orv::app;
    ItemLogState* log = log_of(ctx);
    ImGuiWindow* window = ctx->CurrentWindow;
    // A window registers itself as an item as it begins, before its clips are set: not a widget.
    if (!log || !window || id == 0 || ctx->WindowsById.GetVoidPtr(id)) return;
    const ImVec4 draw = window->DrawList->_CmdHeader.ClipRect;
    log->items.push_back(LoggedItem{
        .id = id,
        .rect = rect_of(bb),
        .window = window->Name,
        .window_clip = rect_of(window->ClipRect),
        .draw_clip = {{draw.x, draw.y}, {draw.z, draw.w}},
        .key = {},
        .label = {},
    });
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label, ImGuiItemStatusFlags) {
    using namespace orv::app;
    ItemLogState* log = log_of(ctx);
    if (!log || !label) return;
    // The toolkit's labels keep their hidden part ("Name##field"): only the shown part counts.
    const char* end = ImGui::FindRenderedTextEnd(label);
    auto& known = log->labels[id];
    if (known.empty()) known.assign(label, end);
    // A toolkit widget with nothing shown ("##alert-value") goes by its hidden name.
    if (end == label && end[0] == '#') {
        std::string_view hidden(end);
        while (hidden.starts_with('#')) hidden.remove_prefix(1);
        if (!hidden.empty()) log->keys.try_emplace(id, hidden);
    }
}

void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext* ctx, ImGuiID id) {
    using namespace orv::app;
    ItemLogState* log = log_of(ctx);
    if (!log) return nullptr;
    auto it = log->keys.find(id);
    if (it == log->keys.end()) return nullptr;
    log->debug_label = it->second;
    return log->debug_label.c_str();
}
