#include "app/shell/dialog_host.hpp"

#include "app/dialogs/dialogs_state.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/shell/dialog_bodies.hpp"
#include "app/hub_events_state.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/window/window.hpp"
#include "app/ui/imgui_painter.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace orv::app {

namespace {

constexpr float kFrameMargin = 22.0f;

// a * (1 - t) + b * t + 0.5 per channel, truncated and clamped.
Rgba mix_truncated(Rgba a, Rgba b, float t) {
    auto ch = [t](std::uint8_t x, std::uint8_t y) {
        const float v = float(x) * (1.0f - t) + float(y) * t + 0.5f;
        return std::uint8_t(std::clamp(v, 0.0f, 255.0f));
    };
    return Rgba{ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

Rgba frame_outline_colour(const ThemePalette& p) {
    const Rgba first = mix_truncated(p[kBorder], p[kStrongText], p.dark ? 0.06f : 0.03f);
    return mix_truncated(first, p[kStrongText], p.dark ? 0.10f : 0.06f);
}

Rgba frame_fill(const ThemePalette& p) { return p.dark ? p[kBackground] : rgb(0xFFFFFF); }

// Bands that tint the top of the frame towards the accent, then the outline.
void paint_top_gradient(Painter& painter, const ThemePalette& p, Rect f) {
    const float h = std::min(f.height(), 120.0f);
    const Rgba a = frame_fill(p);
    Rgba b = p[kAccent];
    if (p.dark) {
        auto q = [](std::uint8_t c) { return std::uint8_t(std::clamp(std::lround(c * 0.25), 0L, 255L)); };
        b = Rgba{q(b.r), q(b.g), q(b.b), 255};
    }
    const float k = p.dark ? 0.42f : 0.07f;
    for (int i = 1; i <= 24; ++i) {
        const float band = std::max((25.0f - float(i)) * h / 24.0f, 31.0f);
        const Rect r{f.min, {f.max.x, f.min.y + band}};
        // Rounded on the top corners only: a rounded rectangle over a square-bottomed one.
        const Rgba c = mix_truncated(a, b, float(i) * k / 24.0f);
        painter.push_clip(Rect{r.min, {r.max.x, r.min.y + std::min(band, 16.0f)}});
        painter.rect_filled(Rect{r.min, {r.max.x, r.min.y + std::min(band, 32.0f)}}, c, 15.0f);
        painter.pop_clip();
        if (band > 15.0f) painter.rect_filled(Rect{{r.min.x, r.min.y + 15.0f}, r.max}, c, 0.0f);
    }
    const Rect outer{{f.min.x - 1.5f, f.min.y - 1.5f}, {f.max.x + 1.5f, f.max.y + 1.5f}};
    painter.rect_stroke(Rect{{outer.min.x + 0.75f, outer.min.y + 0.75f}, {outer.max.x - 0.75f, outer.max.y - 0.75f}},
                        frame_outline_colour(p), 16.0f, 1.5f);
}

bool has_shared_header(DialogKind k) { return k != DialogKind::WhatsNew && k != DialogKind::Index; }

bool study_gone(const ModalDialog& d, const Chart& chart) {
    const auto* s = dialog_state<StudySettingsState>(d);
    if (!s) return false;
    for (const StudyEntry& e : chart.studies)
        if (e.id == s->study_id) return !e.instance.entry;
    return true;
}

// Draws one frame of the dialog inside the modal frame; true when it closed itself.
bool dialog_host(core::StoreWrite can_write, ModalDialog& d, const DialogHostContext& cx, DialogEnv& env, float width) {
    ImGui::Dummy({width, 0.0f});
    bool close = false;
    if (has_shared_header(d.kind)) {
        dialog_header(env, dialog_title(d, cx.chart), close);
        dialog_rule(env);
    }
    const bool done = cx.body(can_write, d, env);
    if (close && !done) revert_dialog(d, cx.chart);
    return done || close;
}

}  // namespace

float dialog_content_width(DialogKind kind) {
    switch (kind) {
        case DialogKind::SymbolSearch: return 700.0f;
        case DialogKind::Indicators: return 720.0f;
        case DialogKind::StudySettings: return 480.0f;
        case DialogKind::ChartSettings: return 640.0f;
        case DialogKind::SaveTemplate: return 380.0f;
        case DialogKind::ChangeInterval: return 300.0f;
        case DialogKind::GoToDate: return 302.0f;
        case DialogKind::AlertEditor: return 500.0f;
        case DialogKind::DataProviders: return 480.0f;
        case DialogKind::StrategyProperties: return 440.0f;
        case DialogKind::PaperAccount: return 400.0f;
        case DialogKind::WhatsNew: return 460.0f;
        case DialogKind::Index: return 560.0f;
        case DialogKind::ClearPriceCache: return 400.0f;
        case DialogKind::PythonNotice: return 420.0f;
    }
    return 400.0f;
}

std::string dialog_title(const ModalDialog& d, const Chart& chart) {
    switch (d.kind) {
        case DialogKind::SymbolSearch: {
            const auto* s = dialog_state<SymbolDialog>(d);
            if (!s || s->target == SymbolTarget::OpenOnChart) return "Symbol search";
            if (s->target == SymbolTarget::AddToWatchlist) return "Add to watchlist";
            return "Compare symbol";
        }
        case DialogKind::Indicators: return "Indicators";
        case DialogKind::StudySettings: {
            if (const auto* s = dialog_state<StudySettingsState>(d))
                for (const StudyEntry& e : chart.studies)
                    if (e.id == s->study_id && e.instance.entry) return e.instance.entry->name;
            return "Settings";
        }
        case DialogKind::ChartSettings: return "Chart settings";
        case DialogKind::SaveTemplate: {
            const auto* s = dialog_state<SaveTemplateState>(d);
            return !s || s->indicator ? "Save indicator template" : "Save chart template";
        }
        case DialogKind::ChangeInterval: return "Change interval";
        case DialogKind::GoToDate: return "Go to date";
        case DialogKind::AlertEditor: {
            const auto* s = dialog_state<AlertDialogFrame>(d);
            return s && s->alert_id ? "Edit alert" : "Create alert";
        }
        case DialogKind::DataProviders: return "Data providers";
        case DialogKind::StrategyProperties: {
            const auto* s = dialog_state<StrategyPropsForm>(d);
            return (s ? s->script_name : std::string()) + " \u2014 properties";
        }
        case DialogKind::PaperAccount: {
            const auto* s = dialog_state<PaperAccountForm>(d);
            return !s || s->is_new ? "New paper account" : "Account settings";
        }
        case DialogKind::WhatsNew: {
            const auto* s = dialog_state<WhatsNewState>(d);
            return s && !s->releases.empty() ? s->releases.front() : "0.3.4";
        }
        case DialogKind::Index: {
            const auto* s = dialog_state<IndexDialogFrame>(d);
            return s && s->existing ? "Edit index" : "New index";
        }
        case DialogKind::ClearPriceCache: return "Clear the price cache?";
        case DialogKind::PythonNotice: return "Python scripts run on your computer";
    }
    return {};
}

void revert_dialog(ModalDialog& d, Chart& chart) {
    if (const auto* s = dialog_state<StudySettingsState>(d)) {
        revert_study_settings(chart, *s);
    } else if (const auto* c = dialog_state<ChartSettingsState>(d)) {
        set_chart_style(chart, c->initial_style);
    }
}

namespace {
// Frames a dialog that opened is centred for while it takes its size.
constexpr int kDialogSettleFrames = 4;
// The room kept between the frame and the window's top and bottom edges, and
// the least height of a frame.
constexpr float kDialogEdge = 32.0f;
constexpr float kDialogLeast = 160.0f;
}  // namespace

void show_modal_dialogs(core::StoreWrite can_write, const DialogHostContext& cx, WindowFrame& frame) {
    cx.hub_state.search_dialog_open = cx.modal && cx.modal->kind == DialogKind::SymbolSearch;
    if (!cx.modal) {
        cx.dialogs.popup_was_open = false;
        cx.dialogs.shown_frames = 0;
        return;
    }
    ModalDialog dialog = std::move(*cx.modal);
    cx.modal.reset();
    const ThemePalette& p = cx.palette;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    DialogsState& ds = cx.dialogs;

    // A subject that went away closes the dialog before anything is drawn.
    if (dialog.kind == DialogKind::StudySettings && study_gone(dialog, cx.chart)) return;

    // The backdrop: the whole window dimmed; it takes the clicks outside the frame.
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui_colour(Rgba{0, 0, 0, std::uint8_t(p.dark ? 150 : 70)}));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##modal-backdrop", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    const bool backdrop_clicked = ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    if (ds.frame_w > 0.0f) {
        ImGuiPainter shadow(ImGui::GetWindowDrawList(), frame.fonts);
        const Rgba colour = p.dark ? Rgba{0, 0, 0, 150} : Rgba{16, 24, 32, 26};
        shadow.shadow(
            Rect{{ds.frame_x, ds.frame_y + 24.0f}, {ds.frame_x + ds.frame_w, ds.frame_y + 24.0f + ds.frame_h}}, 16.0f,
            64.0f, colour);
    }
    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();

    const float width = dialog_content_width(dialog.kind);
    if (ds.shown_kind != std::uint8_t(dialog.kind)) ds.shown_frames = 0;
    ds.shown_kind = std::uint8_t(dialog.kind);
    // The frame's foot stays this far above the window's bottom edge.
    const float bottom = vp->Pos.y + vp->Size.y - kDialogEdge;
    float top = 0.0f;
    if (ds.shown_frames < kDialogSettleFrames) {
        // Centred, but the comparison's placement rows hang below where the
        // plain search would be: both searches open at one top.
        const auto* search = dialog_state<SymbolDialog>(dialog);
        const float below = search ? search->placement_rows_h * 0.5f : 0.0f;
        ImGui::SetNextWindowPos({vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f + below},
                                ImGuiCond_Always, {0.5f, 0.5f});
        top = vp->Pos.y + kDialogEdge;
    } else {
        // Then it keeps its top whatever it shows: a dialog that grows, grows
        // downwards, and what would pass the window's bottom edge is taken
        // from the parts of its body that can show less (`DialogEnv::room`).
        // Only a window made shorter than the least frame moves it up.
        top = std::max(vp->Pos.y, std::min(ds.frame_y, bottom - kDialogLeast));
        ImGui::SetNextWindowPos({vp->Pos.x + vp->Size.x * 0.5f, top}, ImGuiCond_Always, {0.5f, 0.0f});
    }
    // A body that cannot give the height back scrolls inside the frame.
    ImGui::SetNextWindowSizeConstraints({0.0f, 0.0f}, {FLT_MAX, std::max(kDialogLeast, bottom - top)});
    ImGui::SetNextWindowContentSize({width, 0.0f});
    const bool popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    // The dialog takes the keyboard, but not back from its own form: Tab
    // into a form's region (a child window) would otherwise be undone.
    const ImGuiWindow* keys_in = ImGui::GetCurrentContext()->NavWindow;
    const ImGuiWindow* shown = ImGui::FindWindowByName("##modal");
    if (!popup_open && !(keys_in && shown && keys_in->RootWindow == shown)) ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {kFrameMargin, kFrameMargin});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 16.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui_colour(frame_fill(p)));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize;
    // The symbol search takes Tab and the arrow keys for itself.
    if (dialog.kind == DialogKind::SymbolSearch) flags |= ImGuiWindowFlags_NoNavInputs;
    ImGui::Begin("##modal", nullptr, flags);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Channel 0 holds the chrome over the fill and under the content.
    list->ChannelsSplit(2);
    list->ChannelsSetCurrent(1);
    DialogEnv env{frame.ui, frame.fonts, p};
    // Measured on the height the frame's content asked for in the last frame
    // (the window takes a size a frame after its content asks for it), under
    // the top it keeps, or the window's top edge while it is centred; none
    // yet in a dialog's first frame.
    if (ds.shown_frames > 0) env.room = bottom - top - ds.frame_want_h;
    frame.ui.set_enter_confirms(true);
    const bool closed = dialog_host(can_write, dialog, cx, env, width);
    frame.ui.set_enter_confirms(false);
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    const ImGuiWindow* drawn = ImGui::GetCurrentWindow();
    const float want_h = drawn->DC.CursorMaxPos.y - drawn->DC.CursorStartPos.y + 2.0f * kFrameMargin;
    list->ChannelsSetCurrent(0);
    {
        ImGuiPainter chrome(list, frame.fonts);
        // The chrome reaches the frame's edge, outside the content's clip.
        list->PushClipRect({pos.x - 2.0f, pos.y - 2.0f}, {pos.x + size.x + 2.0f, pos.y + size.y + 2.0f}, false);
        paint_top_gradient(chrome, p, Rect{{pos.x, pos.y}, {pos.x + size.x, pos.y + size.y}});
        list->PopClipRect();
    }
    list->ChannelsMerge();
    const bool escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false) && !ds.popup_was_open &&
                        !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    ds.popup_was_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    ds.frame_x = pos.x;
    ds.frame_y = pos.y;
    ds.frame_w = size.x;
    ds.frame_h = size.y;
    ds.frame_want_h = want_h;
    ds.shown_frames = std::min(ds.shown_frames + 1, kDialogSettleFrames);

    if (closed) {
        ds.popup_was_open = false;
        ds.shown_frames = 0;
        return;
    }
    if (backdrop_clicked || escape) {
        ds.popup_was_open = false;
        ds.shown_frames = 0;
        revert_dialog(dialog, cx.chart);
        return;
    }
    if (!cx.modal) cx.modal = std::move(dialog);
    else ds.shown_frames = 0;  // another dialog opened from this one is centred afresh
}

}  // namespace orv::app
