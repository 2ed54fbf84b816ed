#include "app/dialogs/dialog_host.hpp"

#include "app/active_symbol.hpp"
#include "app/app.hpp"
#include "app/startup.hpp"
#include "app/ui/font_atlas.hpp"
#include "base/text.hpp"
#include "core/catalogues.hpp"
#include "core/symbol_text.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace orv::app {

namespace {

void heading(FontAtlas& fonts, const char* text) {
    ImGui::PushFont(fonts.get("semibold", 16.0f));
    ImGui::TextUnformatted(text);
    ImGui::PopFont();
    ImGui::Spacing();
}

// An editable copy of a dialog's text field, written back every frame.
bool text_field(const char* id, const char* hint, std::string& text, bool focus) {
    std::array<char, 128> buf{};
    std::strncpy(buf.data(), text.c_str(), buf.size() - 1);
    if (focus) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(420.0f);
    const bool enter = ImGui::InputTextWithHint(id, hint, buf.data(), buf.size(), ImGuiInputTextFlags_EnterReturnsTrue);
    text = buf.data();
    return enter;
}

bool symbol_search(App& app, ModalDialog& d, FontAtlas& fonts) {
    heading(fonts, d.purpose == SearchPurpose::Compare ? "Compare symbol" : "Symbol search");
    const bool enter = text_field("##symbol-query", "Symbol, e.g. AAPL", d.text, d.focus);
    d.focus = false;
    const std::string query = base::to_lower(d.text);
    std::vector<core::Symbol> found;
    for (auto& s : core::popular_symbols())
        if (query.empty() || base::to_lower(s.id).find(query) != std::string::npos ||
            base::to_lower(s.description).find(query) != std::string::npos)
            found.push_back(std::move(s));
    // Tickers that start with the query come first.
    std::stable_partition(found.begin(), found.end(), [&](const core::Symbol& s) {
        return base::to_lower(core::symbol_ticker(s.id)).starts_with(query);
    });
    std::optional<core::Symbol> picked;
    if (enter && !found.empty()) picked = found.front();
    ImGui::BeginChild("##symbol-results", {420.0f, 300.0f});
    for (const auto& s : found) {
        const std::string row = s.id + "   " + s.description;
        if (ImGui::Selectable(row.c_str())) picked = s;
    }
    ImGui::EndChild();
    if (!picked) return false;
    if (d.purpose == SearchPurpose::Compare) {
        ChartCompare c;
        c.symbol = *picked;
        app.active_slot.chart.compares.push_back(std::move(c));
        ++app.active_slot.chart.revision;
        note_active_symbol(app);
    } else {
        set_chart_symbol(app, *picked);
    }
    return true;
}

bool change_interval(App& app, ModalDialog& d, FontAtlas& fonts) {
    heading(fonts, "Change interval");
    const bool enter = text_field("##interval-text", "15, 4h, 1D", d.text, true);
    if (!enter) return false;
    const auto tf = core::parse_timeframe_text(base::trim(d.text));
    if (!tf) return false;
    set_interval_in_layout(app, tf->count, tf->unit);
    return true;
}

bool whats_new(ModalDialog& d, FontAtlas& fonts) {
    heading(fonts, "What's new");
    for (const std::string& v : d.releases) ImGui::BulletText("Orvantis %s", v.c_str());
    ImGui::Spacing();
    return ImGui::Button("Got it") || ImGui::IsKeyPressed(ImGuiKey_Enter);
}

bool placeholder(ModalDialog& d, FontAtlas& fonts) {
    static constexpr const char* kTitles[] = {"Symbol search", "Indicators", "Change interval", "Create alert",
                                              "Save indicator template"};
    const auto k = static_cast<std::size_t>(d.kind);
    heading(fonts, k < std::size(kTitles) ? kTitles[k] : "Orvantis");
    return ImGui::Button("Close");
}

}  // namespace

bool show_modal_dialogs(App& app, ModalDialog& dialog, UiContext&, FontAtlas& fonts) {
    switch (dialog.kind) {
        case DialogKind::SymbolSearch: return symbol_search(app, dialog, fonts);
        case DialogKind::ChangeInterval: return change_interval(app, dialog, fonts);
        case DialogKind::WhatsNew: return whats_new(dialog, fonts);
        default: return placeholder(dialog, fonts);
    }
}

}  // namespace orv::app
