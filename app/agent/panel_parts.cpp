#include "app/agent/panel_parts.hpp"

#include "app/agent/agent_names.hpp"

#include "agent/programs.hpp"
#include "app/agent/agent_panel_state.hpp"
#include "app/agent/message_layout.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/format.hpp"
#include "app/shell/panel_env.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "base/text.hpp"

#include <ctime>

namespace orv::app {

std::string_view agent_short_name(agent::AgentKind k) { return k == agent::AgentKind::Codex ? "Codex" : "Claude"; }

AgentState& panel_agents(App& app) { return app_agents(app).state; }

Chat* open_agent_chat(App& app) {
    auto& book = panel_agents(app).book;
    return book.active ? book.find(*book.active) : nullptr;
}

const std::optional<std::filesystem::path>& agent_cli_location(App& app, agent::AgentKind kind) {
    auto& cache = agent_panel(app).cli_locations;
    auto it = cache.find(kind);
    if (it == cache.end()) it = cache.emplace(kind, agent::find_agent_cli(kind, agent::process_environment())).first;
    return it->second;
}

bool agent_hover_fill(Painter& p, const ThemePalette& pal, const Response& r, float rounding) {
    if (r.hovered) {
        p.rect_filled(r.rect, fade(pal[kStrongText], pal.dark ? 0.075f : 0.06f), rounding);
        set_cursor(Cursor::PointingHand);
    }
    return r.clicked;
}

bool agent_glyph_button(PanelEnv& env, Rect r, std::string_view id, char32_t glyph, std::string_view tip) {
    const Response resp = interact(r, widget_id(id), Sense::Click);
    agent_hover_fill(env.painter, env.palette, resp, 6.0f);
    const std::string g = icon::text(glyph);
    const Vec2 s = env.painter.text_size(kApIconFont, g);
    env.painter.text({r.center().x - s.x * 0.5f, r.center().y - s.y * 0.5f}, kApIconFont,
                     env.palette[resp.hovered ? kStrongText : kWeakText], g);
    hover_text(resp, tip);
    return resp.clicked;
}

bool agent_text_button(PanelEnv& env, Rect r, std::string_view id, std::string_view label, bool primary) {
    const Response resp = interact(r, widget_id(id), Sense::Click);
    const auto& pal = env.palette;
    if (primary) env.painter.rect_filled(r, resp.hovered ? mix(pal[kAccent], pal[kStrongText], 0.1f) : pal[kAccent], 7.0f);
    else {
        env.painter.rect_stroke(r, pal[kBorder], 7.0f, 1.0f);
        agent_hover_fill(env.painter, pal, resp, 7.0f);
    }
    if (resp.hovered) set_cursor(Cursor::PointingHand);
    const Vec2 s = env.painter.text_size(kApBodyFont, label);
    env.painter.text({r.center().x - s.x * 0.5f, r.center().y - s.y * 0.5f}, kApBodyFont, pal[primary ? kOnAccent : kStrongText], label);
    return resp.clicked;
}

float agent_text_width(PanelEnv& env, FontSpec f, std::string_view t) { return env.painter.text_size(f, t).x; }

std::string agent_fit_text(PanelEnv& env, FontSpec f, std::string_view t, float width) {
    return ellipsize_to_width(PainterTextMeasure(env.painter, f), width, t);
}

// Several lines of text wrapped at `width`; returns the height used.
float agent_paragraph(PanelEnv& env, Vec2 at, float width, std::string_view text, FontSpec font, Rgba colour) {
    std::vector<TextRun> runs;
    const float h = wrap_pieces(env.painter, {{text, font, RunColour::Strong}}, at, width, font.size + 6.0f, runs);
    for (const auto& r : runs) env.painter.text(r.pos, r.font, colour, r.text);
    return h;
}

std::string chat_local_date(std::int64_t ms) {
    const std::time_t t = std::time_t(ms / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

std::string format_token_count(std::uint64_t n) {
    if (n >= 1'000'000) return base::fixed_number(double(n) / 1e6, 2) + "M";
    if (n >= 1'000) return base::fixed_number(double(n) / 1e3, 1) + "k";
    return std::to_string(n);
}

// The agent picker: shown until an agent is chosen.

}  // namespace orv::app
