/*
 * Draws the sending and the receiving side of a device transfer, afresh each frame from the
 * session records. Starting, cancelling and retrying are not done here: the clicks go back to the
 * caller as actions. The receive panel does write to its ReceiveState, where it keeps the typed
 * digits, clears an old error after an edit and opens the address field. From that same record
 * receive_should_start tells whether a search is due, so the error has to stay set until the code
 * changes or a retry is asked for.
 */
#include "app/transfer/transfer_panels.hpp"

#include "app/motion.hpp"
#include "app/theme.hpp"
#include "app/transfer/firewall_hint.hpp"
#include "app/transfer/transfer_pieces.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "app/ui/keys.hpp"
#include "app/widgets/buttons.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/text_field.hpp"
#include "app/widgets/widget_ui.hpp"

#include <imgui.h>

#include <cmath>

namespace orv::app {

namespace {

namespace tr = data::transfer;

constexpr std::string_view kThisDevice = "This device";
constexpr std::string_view kOtherDevice = "Other device";
constexpr std::string_view kEnterThisCode = "Enter this code on your other device";
constexpr std::string_view kWhereToType = "Settings \u2192 Export and import \u2192 Import \u2192 Receive";
constexpr std::string_view kWaiting = "Waiting for the other device";
constexpr std::string_view kEnterCodeFrom = "Enter the code from your other device";
constexpr std::string_view kLooking = "Looking for your other device";
constexpr std::string_view kAddressHint = "Address, like 192.168.1.20";
constexpr double kCopiedSeconds = 1.6;

// When the code was last copied, kept in the context's memory under the button's id. The default
// lies so far back that it never counts as recent.
struct CopiedAt {
    double at = -1e9;
};

// Centres a row of `width` points in what is left of the line.
void centre_row(WidgetUi& ui, float width) {
    // A row wider than the line starts at its left edge instead of getting a negative lead. The
    // next step rounds to 1/32 of a point, so 100.01 becomes 100.
    const float lead = std::max(0.0f, (ui.available_width() - width) * 0.5f);
    ui.add_space(std::round(lead * 32.0f) / 32.0f);
}

void copy_button(WidgetUi& ui, const ThemePalette& palette, Rect r, std::string_view code, bool copied_still) {
    UiContext& ctx = ui.ctx();
    const WidgetId id = ui.id("copy-code");
    Response resp = interact(r, id, Sense::Click);
    // Null until the first click. The click below stores the time and points `copied` at it, so
    // the tick starts in the same frame.
    CopiedAt* copied = ctx.memory().find<CopiedAt>(id);
    if (resp.clicked) {
        set_clipboard_text(code);
        copied = &ctx.memory().put(id, CopiedAt{ctx.now()});
    }
    const double since = copied ? ctx.now() - copied->at : 1e9;
    const bool recent = copied_still || since < kCopiedSeconds;
    // Without this the tick would stay until some other event caused a frame. Half a second after
    // the click, the repaint is asked for in 1.1 seconds. A still picture's forced tick never runs
    // out and needs none.
    if (recent && !copied_still) ctx.request_repaint_after(kCopiedSeconds - since);
    if (resp.hovered) set_cursor(Cursor::PointingHand);
    hover_text(resp, recent ? "Copied" : "Copy code");
    const float c = animate_value(ctx, ui.id("copy-copied"), recent ? 1.0f : 0.0f, 0.22f);
    const float h = animate_value(ctx, ui.id("copy-hover"), resp.hovered ? 1.0f : 0.0f, 0.12f);
    Painter& p = ui.painter();
    // The hover wash gives way as the copied state `c` rises, so it doesn't add to the accent tint
    // drawn next.
    const float wash = (palette.dark ? 0.075f : 0.06f) * h * (1.0f - c);
    p.rect_filled(r, fade(palette[kStrongText], wash), 7.0f);
    p.rect_filled(r, fade(soft_tint(palette[kAccent], palette.dark), c), 7.0f);
    if (c < 0.99f) {
        const std::string glyph = icon::text(icon::kCopy);
        const FontSpec font{FontFamily::Proportional, 19.0f};
        p.text(centred_text_pos(r, p.text_size(font, glyph)), font,
               fade(mix(palette[kWeakText], palette[kAccent], h), 1.0f - c), glyph);
    }
    paint_check_mark(p, r.center(), 17.0f, c, palette[kAccent]);
}

// The line shows the first address only, without its port; the tooltip lists every address with
// its port, one to a line.
void address_line(WidgetUi& ui, const ThemePalette& palette, const SendSession& s, std::string_view device_name) {
    if (s.addresses.empty()) return;
    ui.add_space(14.0f);
    std::string tip;
    for (const auto& a : s.addresses) {
        if (!tip.empty()) tip += "\n";
        tip += tr::ipv4_text(a.addr) + ":" + std::to_string(a.port);
    }
    const std::string line = std::string(device_name) + " \u00b7 " + tr::ipv4_text(s.addresses.front().addr);
    const FontSpec font{FontFamily::Proportional, 12.0f};
    const Rect r = ui.allocate(ui.painter().text_size(font, line));
    ui.painter().text(r.min, font, palette[kFaintText], line);
    hover_text(interact(r, ui.id("addresses"), Sense::Hover), tip);
}

// The scripts the other device will not get, said while it waits, while the
// file goes and after it went.
void left_out_line(WidgetUi& ui, const ThemePalette& palette, const SendSession& s) {
    if (!s.left_out_note) return;
    ui.add_space(8.0f);
    small_text(ui, palette[kWarning], *s.left_out_note);
}

}  // namespace

// Clamped first, so progress outside 0 to 1 still reads as 0% or 100%. It rounds to the nearest
// whole: 0.426 gives 43%, and 0.996 already gives 100% before the transfer is done.
std::string percent_text(float progress) {
    return std::to_string(static_cast<int>(std::lround(std::clamp(progress, 0.0f, 1.0f) * 100.0f))) + "%";
}

// Keeps the first six ASCII digits and drops the rest, so a code pasted with spaces or dashes
// works: "12-34 5678" becomes "123456" and gives true. Running it again on that result changes
// nothing and gives false.
bool filter_code_digits(std::string& code) {
    std::string digits;
    for (char c : code)
        if (c >= '0' && c <= '9' && digits.size() < 6) digits.push_back(c);
    if (digits == code) return false;
    code = std::move(digits);
    return true;
}

// The error check keeps a failed code, still six digits long, from being searched again on each
// frame. The session and peer checks keep a second search from starting beside a running one.
bool receive_should_start(const ReceiveState& r) {
    return !r.session && r.peer.kind == PeerState::Kind::Idle && !r.error && r.code.size() == 6;
}

SendPanelActions send_panel(WidgetUi& ui, const ThemePalette& palette, const SendSession& s,
                            std::string_view device_name, FirewallHelp& help) {
    SendPanelActions act;
    ui.add_space(14.0f);
    switch (s.state.kind) {
        case SendState::Kind::Preparing:
        case SendState::Kind::Waiting: {
            device_pair(ui, palette, kThisDevice, kOtherDevice, PairStage::Searching, 0.0f);
            ui.add_space(18.0f);
            panel_title(ui, palette[kStrongText], kEnterThisCode);
            ui.add_space(4.0f);
            small_text(ui, palette[kWeakText], kWhereToType);
            ui.add_space(18.0f);
            // The boxes are 316 wide and centred, so they reach 158 to each side of the middle.
            // The gap of 8 and the button of 34 bring the right side to 200, exactly half of the
            // 400 taken here; changing one of these numbers means changing the others.
            const Rect region = ui.allocate({400.0f, 54.0f});
            const Vec2 boxes{region.center().x - 158.0f, region.min.y};
            code_boxes(ui.painter(), palette, boxes, s.code, false, 0);
            const float bx = boxes.x + 316.0f + 8.0f;
            copy_button(ui, palette, Rect{{bx, region.min.y + 10.0f}, {bx + 34.0f, region.min.y + 44.0f}}, s.code,
                        s.copied_still);
            ui.add_space(16.0f);
            pulse_status(ui, palette[kWeakText], palette[kAccent], s.status ? *s.status : std::string(kWaiting));
            left_out_line(ui, palette, s);
            ui.add_space(18.0f);
            if (action_button(ui, palette, "cancel", ActionKind::Secondary, true, "", "Cancel").clicked)
                act.close = true;
            address_line(ui, palette, s, device_name);
            // The aid draws nothing for None, so the check only saves the empty gap above it.
            if (help.platform != PermissionPlatform::None) {
                ui.add_space(8.0f);
                network_permission_help(help, ui, palette[kWeakText], palette[kFaintText]);
            }
            break;
        }
        case SendState::Kind::Sending:
            device_pair(ui, palette, kThisDevice, s.state.peer, PairStage::Transferring, s.state.progress);
            ui.add_space(18.0f);
            panel_title(ui, palette[kStrongText], "Sending to " + s.state.peer);
            ui.add_space(6.0f);
            small_text(ui, palette[kWeakText], percent_text(s.state.progress));
            left_out_line(ui, palette, s);
            ui.add_space(18.0f);
            if (action_button(ui, palette, "cancel", ActionKind::Secondary, true, "", "Cancel").clicked)
                act.close = true;
            break;
        case SendState::Kind::Sent:
            device_pair(ui, palette, kThisDevice, s.state.peer, PairStage::Done, 1.0f);
            ui.add_space(18.0f);
            panel_title(ui, palette[kStrongText], "Sent to " + s.state.peer);
            left_out_line(ui, palette, s);
            ui.add_space(18.0f);
            if (action_button(ui, palette, "done", ActionKind::Primary, true, "", "Done").clicked) act.close = true;
            break;
        case SendState::Kind::Failed:
            device_pair(ui, palette, kThisDevice, kOtherDevice, PairStage::Idle, 0.0f);
            ui.add_space(18.0f);
            panel_title(ui, palette[kStrongText], s.state.message);
            ui.add_space(18.0f);
            ui.begin_row(ui.interaction_height);
            // The row's width has to be given before its buttons are drawn, so this number must
            // follow their labels if those change.
            centre_row(ui, 170.0f);
            if (action_button(ui, palette, "start-again", ActionKind::Primary, true, "", "Start again").clicked)
                act.start_again = true;
            if (action_button(ui, palette, "close", ActionKind::Secondary, true, "", "Close").clicked) act.close = true;
            ui.end_row();
            break;
    }
    return act;
}

ReceivePanelActions receive_panel(WidgetUi& ui, const ThemePalette& palette, ReceiveState& r, FirewallHelp& help) {
    ReceivePanelActions act;
    ui.add_space(14.0f);
    // While a file comes in there is no code to type, so this branch returns before the field and
    // its style changes.
    if (r.peer.kind == PeerState::Kind::Receiving) {
        device_pair(ui, palette, r.peer.name, kThisDevice, PairStage::Transferring, r.peer.progress);
        ui.add_space(18.0f);
        panel_title(ui, palette[kStrongText], "Receiving from " + r.peer.name);
        ui.add_space(6.0f);
        small_text(ui, palette[kWeakText], percent_text(r.peer.progress));
        ui.add_space(18.0f);
        if (action_button(ui, palette, "cancel", ActionKind::Secondary, true, "", "Cancel").clicked) act.close = true;
        return act;
    }
    const bool looking = r.peer.kind == PeerState::Kind::Looking;
    device_pair(ui, palette, kOtherDevice, kThisDevice, looking ? PairStage::Searching : PairStage::Idle, 0.0f);
    ui.add_space(18.0f);
    panel_title(ui, palette[kStrongText], kEnterCodeFrom);
    ui.add_space(18.0f);

    // The toolkit's field takes typing, pasting and deletion unseen; the boxes show the code.
    const Rect region = ui.allocate({316.0f, 54.0f});
    // Moves the toolkit's cursor back to the start of the space just taken, so that the invisible
    // field lies exactly where the boxes are painted and a click on a box lands in it.
    ImGui::SetCursorScreenPos({region.min.x, region.min.y});
    // A packed colour of 0 is fully transparent. The four colours and the one style variable
    // pushed here must match the pops below, or the change would leak into later widgets.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0);
    ImGui::PushStyleColor(ImGuiCol_Text, 0);
    ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, 0);
    ImGui::PushStyleColor(ImGuiCol_Border, 0);
    // The toolkit makes a field as high as its font plus the padding above and below. With a font
    // of 14 the padding is 20 each, which gives the 54 of the boxes.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0.0f, (54.0f - ImGui::GetFontSize()) * 0.5f});
    ImGui::BeginDisabled(looking);
    // The field lets go of the keyboard as the search starts: the toolkit
    // writes its own copy of the digits back when an edited field lets go,
    // which after a wrong code would bring the emptied code back and search again.
    if (looking && ImGui::GetActiveID() == ImGui::GetID("##receive-code")) ImGui::ClearActiveID();
    const bool edited = text_field("##receive-code", "", r.code, 316.0f, 64);
    // This asks about the item drawn last, so it has to follow the field directly.
    const bool focused = ImGui::IsItemActive() && !looking;
    // The wish for the keyboard is met once and then cleared. During a search it is kept, so the
    // field gets the keyboard when the search is over.
    if (r.focus_code && !looking) {
        give_field_the_keyboard(ui.ctx());
        r.focus_code = false;
    }
    ImGui::EndDisabled();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(4);
    // Filtered before the boxes are painted, so a typed letter doesn't show in them. Either kind
    // of change clears the old error, and with it what holds receive_should_start back.
    const bool filtered = filter_code_digits(r.code);
    if (edited || filtered) r.error.reset();
    // The marked box is the next one to fill: with two digits it is index 2, the third box. With
    // six digits it stays at 5, the last.
    code_boxes(ui.painter(), palette, region.min, r.code, focused, std::min(static_cast<int>(r.code.size()), 5));

    ui.add_space(16.0f);
    if (looking) {
        pulse_status(ui, palette[kWeakText], palette[kAccent], kLooking);
    } else if (r.error) {
        small_text(ui, palette[kWeakText], tr::receive_failure_text(*r.error));
        // On macOS a missing Local Network permission can look just like an absent device, so the
        // link to that setting is offered with this error alone.
        if (r.error->kind == tr::ReceiveError::NotFound && help.platform == PermissionPlatform::MacOs) {
            ui.add_space(8.0f);
            network_permission_help(help, ui, palette[kWeakText], palette[kFaintText]);
        }
    }
    // An address that is present but empty still shows the field; having a value is what opens it.
    if (r.address) {
        ui.add_space(12.0f);
        const Rect field = ui.allocate({240.0f, ui.interaction_height});
        ImGui::SetCursorScreenPos({field.min.x, field.min.y});
        // Passing data() works because the view covers a whole string literal, which ends in a
        // null character.
        text_field("##receive-address", kAddressHint.data(), *r.address, 240.0f, 256);
    }
    ui.add_space(18.0f);
    // Worked out after the edit check above, so changing a digit takes the button away in the same
    // frame.
    const bool try_again = !looking && r.code.size() == 6 && r.error.has_value();
    const bool enter_address = !looking && !r.address && r.error && r.error->kind == tr::ReceiveError::NotFound;
    // Adds up the buttons that will show, as centring comes before drawing: Cancel alone is 80,
    // all three are 306.
    const float width = 80.0f + (try_again ? 96.0f : 0.0f) + (enter_address ? 130.0f : 0.0f);
    ui.begin_row(ui.interaction_height);
    centre_row(ui, width);
    if (try_again && action_button(ui, palette, "try-again", ActionKind::Primary, true, "", "Try again").clicked)
        act.try_again = true;
    // The empty string opens the address field, which was passed over above and so appears from
    // the next frame on. With the field open this button is no longer offered.
    if (enter_address &&
        action_button(ui, palette, "enter-address", ActionKind::Secondary, true, "", "Enter address").clicked)
        r.address = std::string();
    if (action_button(ui, palette, "cancel", ActionKind::Secondary, true, "", "Cancel").clicked) act.close = true;
    ui.end_row();
    return act;
}

}  // namespace orv::app
