// The toolkit's test hooks (it is built with IMGUI_ENABLE_TEST_ENGINE and
// calls them only while ImGuiContext::TestEngineHookItems is set) and the
// per-frame record they fill.
#include "app/ui/item_log.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <unordered_map>

namespace orv::app {
namespace {

struct ItemLogState {
    int frame = -1;
    std::vector<LoggedItem> items;
    std::vector<LoggedText> texts;
    std::vector<LoggedScroll> scrolls;
    std::vector<LoggedFill> fills;
    std::uint32_t painted = 0;  // texts and fills so far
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
        log->texts.clear();
        log->scrolls.clear();
        log->fills.clear();
        log->painted = 0;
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

const std::vector<LoggedText>& logged_texts() {
    static const std::vector<LoggedText> none;
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (!ctx || !ctx->TestEngine) return none;
    return static_cast<ItemLogState*>(ctx->TestEngine)->texts;
}

bool item_log_on() {
    const ImGuiContext* ctx = ImGui::GetCurrentContext();
    return ctx && ctx->TestEngineHookItems && ctx->TestEngine;
}

void note_painted_text(const void* surface, const char* window, Rect rect, Rect clip, std::string_view text,
                       Rgba colour) {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    ItemLogState* log = log_of(ctx);
    if (!log) return;
    // Painted for the window being drawn (into its list, or through a painter
    // of its parent within its rectangle): whether that window scrolls.
    const ImGuiWindow* w = ctx->CurrentWindow;
    const bool own = w && (w->DrawList == surface ||
                           (clip.min.x >= w->Pos.x - 1.0f && clip.min.y >= w->Pos.y - 1.0f &&
                            clip.max.x <= w->Pos.x + w->Size.x + 1.0f && clip.max.y <= w->Pos.y + w->Size.y + 1.0f));
    log->texts.push_back({std::string(text), rect, clip, surface, window ? window : "", own && w->ScrollMax.x > 0.0f,
                          own && w->ScrollMax.y > 0.0f, log->painted++, colour.a, colour});
}

const std::vector<LoggedFill>& logged_fills() {
    static const std::vector<LoggedFill> none;
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (!ctx || !ctx->TestEngine) return none;
    return static_cast<ItemLogState*>(ctx->TestEngine)->fills;
}

void note_painted_fill(const void* surface, Rect rect, Rgba colour) {
    if (ItemLogState* log = log_of(ImGui::GetCurrentContext()))
        log->fills.push_back({rect, surface, log->painted++, colour});
}

const std::vector<LoggedScroll>& logged_scrolls() {
    static const std::vector<LoggedScroll> none;
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (!ctx || !ctx->TestEngine) return none;
    return static_cast<ItemLogState*>(ctx->TestEngine)->scrolls;
}

void note_scroll_view(Rect view, bool vertical) {
    if (ItemLogState* log = log_of(ImGui::GetCurrentContext())) log->scrolls.push_back({view, vertical});
}

void note_item_key(WidgetId id, std::string_view key) {
    if (ItemLogState* log = log_of(ImGui::GetCurrentContext())) log->keys[id] = std::string(key);
}

void note_item_label(WidgetId id, std::string_view label) {
    if (ItemLogState* log = log_of(ImGui::GetCurrentContext())) log->labels[id] = std::string(label);
}

}  // namespace orv::app

// The hooks themselves, in the global namespace where the toolkit declares them.

void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, ImGuiID id, const ImRect& bb, const ImGuiLastItemData* data) {
    using namespace orv::app;
    ItemLogState* log = log_of(ctx);
    ImGuiWindow* window = ctx->CurrentWindow;
    // A window registers itself as an item as it begins, before its clips are
    // set, and its title bar (moved by the window, not hovered as an item): not widgets.
    if (!log || !window || id == 0 || id == window->MoveId || ctx->WindowsById.GetVoidPtr(id)) return;
    const ImVec4 draw = window->DrawList->_CmdHeader.ClipRect;
    // A child window's place in its parent (a multi-line field registers it
    // before the child begins this frame, so last frame's child counts too).
    const bool child_place = std::any_of(ctx->Windows.begin(), ctx->Windows.end(), [&](const ImGuiWindow* child) {
        return child->ParentWindow == window && child->ChildId == id;
    });
    log->items.push_back(LoggedItem{
        .id = id,
        .rect = rect_of(bb),
        .window = window->Name,
        .window_clip = rect_of(window->ClipRect),
        .draw_clip = {{draw.x, draw.y}, {draw.z, draw.w}},
        .key = {},
        .label = {},
        // Registered by the button behaviour without an item of its own: the flags in force.
        .allow_overlap = ((data ? data->InFlags : ctx->CurrentItemFlags) & ImGuiItemFlags_AllowOverlap) != 0,
        .child_place = child_place,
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
