/*
 * Edits a colour packed as 0xRRGGBBAA through a hex field and three channel sliders. Both kinds of
 * edit gather in one pending RGB triple, which is applied once after all the controls have run and
 * leaves the alpha byte alone. The field's text lives in the UI memory between frames, so
 * half-typed digits survive until they parse.
 */
#include "app/widgets/exact_entry.hpp"
#include "base/text.hpp"

#include "app/widgets/dialog_ui.hpp"
#include "app/ui/context.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/ui/input.hpp"
#include "app/ui/item_log.hpp"
#include "app/widgets/colour_picker.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace orv::app {

namespace {

// The hex field's text, and the colour it was last filled from.
struct ExactEntryText {
    std::string text;
    // Falls behind while typing changes the colour; that mismatch refills the field once it is
    // left, so a typed "f80" turns into "FF8800".
    std::uint32_t filled_from = 0;
};

constexpr float kChannelSliderWidth = 172.0f;
constexpr float kChannelNumberWidth = 28.0f;

// A channel's value, right-aligned in a box of its own beside its slider.
void channel_number(const std::string& key, std::uint8_t value, float height) {
    const std::string text = std::to_string(value);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImRect box(at, {at.x + kChannelNumberWidth, at.y + height});
    // The room is reserved before the visibility test below, so the layout stays the same when the
    // number is clipped away.
    ImGui::ItemSize(box);
    const ImGuiID id = ImGui::GetID(key.c_str());
    if (!ImGui::ItemAdd(box, id)) return;
    note_item_key(id, key);
    note_item_label(id, text);
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    ImGui::GetWindowDrawList()->AddText({box.Max.x - size.x, at.y + (height - size.y) * 0.5f},
                                        ImGui::GetColorU32(ImGuiCol_Text), text.c_str());
}

}  // namespace

std::optional<RgbBytes> parse_exact_hex(std::string_view text) {
    while (text.starts_with('#')) text.remove_prefix(1);
    std::string digits(text);
    // Three digits are each doubled: "#f80" becomes "ff8800", which gives 255, 136 and 0.
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    if (digits.size() != 6) return std::nullopt;
    RgbBytes out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const int hi = base::hex_digit_value(digits[2 * i]), lo = base::hex_digit_value(digits[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = std::uint8_t(hi * 16 + lo);
    }
    return out;
}

// With 0x11223380 and the bytes 255, 136, 0 the result is 0xFF880080. None means the edit changes
// nothing, so the caller neither reports it nor adds to the recent colours.
std::optional<std::uint32_t> apply_rgb_edit(std::uint32_t colour, const RgbBytes& rgb) {
    const std::uint32_t next =
        (std::uint32_t(rgb[0]) << 24) | (std::uint32_t(rgb[1]) << 16) | (std::uint32_t(rgb[2]) << 8) | (colour & 0xFFu);
    if (next == colour) return std::nullopt;
    return next;
}

// The shift drops alpha: 0xFF880080 reads "FF8800".
std::string hex6_text(std::uint32_t colour) { return fmt::format("{:06X}", colour >> 8); }

bool color_exact_entry(DialogEnv& env, std::string_view id, std::uint32_t& colour) {
    ImGui::PushID(std::string(id).c_str());
    const WidgetId text_id = widget_id("exact-hex");
    UiMemory& memory = env.ui.memory();
    ExactEntryText* kept = memory.find<ExactEntryText>(text_id);
    // The entry is edited as a copy and stored again at the end; on first use it starts from the
    // current colour.
    ExactEntryText entry = kept ? *kept : ExactEntryText{hex6_text(colour), colour};
    std::optional<RgbBytes> pending;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6.0f, 6.0f});
    bool active = false;
    // Text that doesn't parse leaves `pending` empty, so the colour stays as it was while digits
    // are missing.
    if (dialog_text_field("exact-hex-field", "", entry.text, 86.0f, false)) pending = parse_exact_hex(entry.text);
    // This asks about the last item submitted, so it has to be read before the sliders add theirs.
    active = ImGui::IsItemActive();
    // A hex edit made this frame already feeds the sliders here, so they don't lag behind the
    // field.
    const RgbBytes shown =
        pending ? *pending
                : RgbBytes{std::uint8_t(colour >> 24), std::uint8_t(colour >> 16), std::uint8_t(colour >> 8)};
    static constexpr const char* kChannels[] = {"R", "G", "B"};
    for (std::size_t i = 0; i < 3; ++i) {
        dialog_text(env, {FontFamily::Medium, 12.0f}, env.palette[kWeakText], kChannels[i]);
        ImGui::SameLine();
        int v = shown[i];
        ImGui::SetNextItemWidth(kChannelSliderWidth);
        // The number stands beside the slider, where its handle never covers it.
        if (ImGui::SliderInt(fmt::format("##exact-{}", kChannels[i]).c_str(), &v, 0, 255, "",
                             ImGuiSliderFlags_AlwaysClamp)) {
            // Starting from `shown` keeps the other two channels when one slider moves.
            RgbBytes next = shown;
            next[i] = std::uint8_t(v);
            pending = next;
        }
        ImGui::SameLine();
        // Reads `pending` first so the number matches the slider in the very frame it moves; the
        // height is that of the slider, still the last item at this point.
        channel_number(fmt::format("exact-{}-value", kChannels[i]), pending ? (*pending)[i] : shown[i],
                       ImGui::GetItemRectSize().y);
    }
    ImGui::PopStyleVar();
    bool changed = false;
    if (pending)
        if (auto next = apply_rgb_edit(colour, *pending)) {
            colour = *next;
            remember_recent_colour(memory, colour);
            changed = true;
        }
    // The field follows the colour while it isn't being typed in.
    if (!active && entry.filled_from != colour) entry = {hex6_text(colour), colour};
    memory.put(text_id, std::move(entry));
    ImGui::PopID();
    return changed;
}

}  // namespace orv::app
