// The pieces the agent panel's files share: its fonts, small buttons and
// text helpers, and the views the panel frame places (picker, history,
// header, install help, sign-in, composer).
#pragma once

#include "agent/agent_state.hpp"
#include "app/agent/agent_panel.hpp"
#include "app/ui/painter.hpp"

#include <filesystem>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

namespace orv::app {

struct AgentPanelState;
struct Response;

inline constexpr FontSpec kApTitleFont{FontFamily::Semibold, 13.5f};
inline constexpr FontSpec kApBodyFont{FontFamily::Proportional, 13.0f};
inline constexpr FontSpec kApSmallFont{FontFamily::Proportional, 12.0f};
inline constexpr FontSpec kApIconFont{FontFamily::Proportional, 16.0f};
inline constexpr float kApHeaderHeight = 32.0f;
inline constexpr float kApComposerLine = 18.5f;

std::string_view agent_short_name(agent::AgentKind k);  // "Claude", "Codex"
agent::Chat* open_agent_chat(const AgentContext& cx);
// The agent's program, looked up once until "Check again".
const std::optional<std::filesystem::path>& agent_cli_location(AgentPanelState& ps, agent::AgentKind kind);

// The hover fill and pointing hand of a row or button; true when clicked.
bool agent_hover_fill(Painter& p, const ThemePalette& pal, const Response& r, float rounding);
bool agent_glyph_button(PanelEnv& env, Rect r, std::string_view id, char32_t glyph, std::string_view tip);
bool agent_text_button(PanelEnv& env, Rect r, std::string_view id, std::string_view label, bool primary);
float agent_text_width(PanelEnv& env, FontSpec f, std::string_view t);
std::string agent_fit_text(PanelEnv& env, FontSpec f, std::string_view t, float width);
// Text wrapped at `width`; the height used.
float agent_paragraph(PanelEnv& env, Vec2 at, float width, std::string_view text, FontSpec font, Rgba colour);
// A chat's place in the history list, by calendar days back from today in
// the computer's time zone: "Today" (a later date too), "Previous 7 days", "Older".
std::string_view chat_history_group(std::int64_t updated_ms, std::int64_t now_ms);
// When a chat last changed: "%H:%M" today, else "%b %-d" ("Mar 4"); empty out of range.
std::string chat_history_time(std::int64_t updated_ms, std::int64_t now_ms);
// The history row's line under the title: the first line of the newest user or
// assistant message with text that is neither blank nor a code fence, without
// its heading marks, bold marks and backticks; empty when that message has no
// such line.
std::string chat_preview_text(const agent::Chat& chat);
// The open chat's row in the history: the accent mixed into the darkened
// background (dark themes) or into white (light ones).
Rgba open_chat_row_fill(const ThemePalette& pal);
// When a limit window starts again: "%H:%M" today, else "%a %H:%M" ("Tue 09:00");
// empty beyond 9999-12-30 22:00 UTC.
std::string limit_reset_time(std::int64_t resets_s, std::int64_t now_ms);
std::int64_t wall_clock_ms();
// "1.23M" above 999,999, "45.3k" above 999, else the count.
std::string format_token_count(std::uint64_t n);

// The usage view: the agent's limit windows, then the open chat's figures.
inline constexpr std::string_view kUsageEmptyText = "Shows after your first message.";
inline constexpr float kUsageViewWidth = 236.0f;
struct UsageRow {
    std::string label, value;
    friend bool operator==(const UsageRow&, const UsageRow&) = default;
};
// The chat's figures; none while it has neither usage nor context.
std::vector<UsageRow> chat_usage_rows(const agent::Chat& chat, std::string_view model_label);

// The composer's control row.
inline constexpr FontSpec kPillLabelFont{FontFamily::Medium, 12.0f};
inline constexpr float kComposerRowHeight = 30.0f;
inline constexpr double kComposerNoticeSeconds = 6.0;
inline constexpr float kComposerRowReserve = 66.0f;  // the ring and the send button
inline constexpr char32_t kLightningGlyph = 0xE2DE, kHandPalmGlyph = 0xE57E, kCpuGlyph = 0xE610;
// A pill's width: its label in the medium face plus margins, the glyph and the caret.
float composer_pill_width(Painter& p, bool glyph, std::string_view label, bool caret);
// What of the mode and model pills fits in `room` points: first the mode's
// name goes (its glyph stays), then the model's label is shortened
// ("Sonnet 5.5" -> "Sonnet", "gpt-5-codex" -> "5-codex"), then it makes way
// for a glyph; `fits` is false when even that is too wide.
struct ComposerRowFit {
    std::string mode_label, model_label;
    bool fits = true;
};
ComposerRowFit fit_composer_row(Painter& p, float room, std::string_view mode_label, std::string_view model_label);
// The model menu: "Default" first unless the program names its own default,
// then the agent's models (the built-in Claude list until the program sends
// its own), with the program's default in front when no entry has it.
std::vector<agent::ModelChoice> model_menu_list(bool codex, const std::vector<agent::ModelChoice>& models,
                                                const std::optional<std::string>& program_default);

void agent_picker_view(const AgentContext& cx, PanelEnv& env, Rect area, AgentPanelActions& act);
void chat_history_view(const AgentContext& cx, PanelEnv& env, Rect area, AgentPanelActions& act);
// The field that renames chat `ps.renaming` in `r` (the header's title or a
// history row): Enter or a click elsewhere keeps the text, Escape drops it.
void chat_rename_field(const AgentContext& cx, PanelEnv& env, Rect r, AgentPanelActions& act);
// The header row; the agent switch's rectangle, under which the agent menu opens.
Rect chat_header_view(const AgentContext& cx, PanelEnv& env, Rect row, AgentPanelActions& act);
// The agent menu, drawn over the chat view while open.
inline constexpr std::string_view kAgentMenu = "agent";
inline constexpr char32_t kUserCircleGlyph = 0xE4C4;
void agent_menu_view(const AgentContext& cx, PanelEnv& env, Rect anchor, AgentPanelActions& act);
void agent_install_help(const AgentContext& cx, PanelEnv& env, Rect area, AgentPanelActions& act);
// False while the sign-in check runs or the agent is signed out: the view it
// drew stands in for the chat.
bool agent_sign_in_gate(const AgentContext& cx, PanelEnv& env, Rect area, const std::filesystem::path& program,
                        AgentPanelActions& act);
void agent_composer_view(const AgentContext& cx, PanelEnv& env, Rect frame, AgentPanelActions& act);
float agent_composer_height(const AgentContext& cx, float width);

}  // namespace orv::app
