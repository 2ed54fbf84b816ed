/*
 * Shared pieces of the agent panel: small buttons and text drawing, and the wording of times,
 * token counts and chat previews. The buttons work in immediate mode: one call handles the input,
 * paints, and returns whether the button was clicked. The time functions take UTC moments and go
 * through local_moment, so days are compared by local calendar date and not by elapsed hours. A
 * moment that can't be converted yields a fallback text instead of an error.
 */
#include "app/agent/panel_parts.hpp"

#include "app/agent/agent_names.hpp"

#include "agent/programs.hpp"
#include "app/agent/agent_panel_state.hpp"
#include "app/agent/message_layout.hpp"
#include "app/format.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <optional>

namespace orv::app {

std::string_view agent_short_name(agent::AgentKind k) { return k == agent::AgentKind::Codex ? "Codex" : "Claude"; }

Chat* open_agent_chat(const AgentContext& cx) {
    auto& book = cx.agents.book;
    return book.active ? book.find(*book.active) : nullptr;
}

// Looks the program up on the first call for a kind and then answers from the cache. A failed
// search is cached as well, so a program installed later is not noticed while that entry stays in
// cli_locations.
const std::optional<std::filesystem::path>& agent_cli_location(AgentPanelState& ps, agent::AgentKind kind) {
    auto& cache = ps.cli_locations;
    auto it = cache.find(kind);
    if (it == cache.end()) it = cache.emplace(kind, agent::find_agent_cli(kind, agent::process_environment())).first;
    return it->second;
}

// Paints only while hovered and passes the click through. Call it before drawing the label or
// icon, or the fill covers them.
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
    if (primary)
        env.painter.rect_filled(r, resp.hovered ? mix(pal[kAccent], pal[kStrongText], 0.1f) : pal[kAccent], 7.0f);
    else {
        env.painter.rect_stroke(r, pal[kBorder], 7.0f, 1.0f);
        agent_hover_fill(env.painter, pal, resp, 7.0f);
    }
    // The primary branch bypasses agent_hover_fill, so the pointing hand has to be set here for
    // it.
    if (resp.hovered) set_cursor(Cursor::PointingHand);
    const Vec2 s = env.painter.text_size(kApBodyFont, label);
    env.painter.text({r.center().x - s.x * 0.5f, r.center().y - s.y * 0.5f}, kApBodyFont,
                     pal[primary ? kOnAccent : kStrongText], label);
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

namespace {

struct LocalMoment {
    std::tm tm{};
    std::int64_t day = 0;  // days since 1970-01-01 of the local date
};

// A moment in the computer's time zone; nothing outside the years -9999 to 9999.
std::optional<LocalMoment> local_moment(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    LocalMoment m;
    if (!localtime_r(&t, &m.tm)) return std::nullopt;
    const int year = m.tm.tm_year + 1900;
    // Checked before the value goes into std::chrono::year, which holds only a small range of
    // years.
    if (year < -9999 || year > 9999) return std::nullopt;
    using namespace std::chrono;
    // tm_mon counts from 0, hence the + 1. The local date is treated as if it were a UTC date,
    // which makes the difference of two `day` values a count of calendar days, unaffected by clock
    // changes.
    m.day = sys_days{std::chrono::year{year} / (m.tm.tm_mon + 1) / m.tm.tm_mday}.time_since_epoch().count();
    return m;
}

// Rounds down, also before 1970, where plain division would round towards zero: -1 ms gives 0 - 1
// = -1 s, while -1000 ms gives exactly -1 s.
std::int64_t whole_seconds_of(std::int64_t ms) { return ms / 1000 - (ms % 1000 < 0 ? 1 : 0); }

std::string moment_text(const std::tm& tm, const char* format) {
    char buf[32];
    // strftime returns 0 when the result doesn't fit the buffer, whose contents are then
    // unspecified, so an empty string is returned.
    return std::strftime(buf, sizeof buf, format, &tm) ? std::string(buf) : std::string();
}

}  // namespace

// Groups by local date: a chat from 23:59 is one day old at 00:01 and falls under "Previous 7
// days". Seven days still belong there, eight are "Older". A date in the future, or a moment that
// can't be converted, counts as "Today".
std::string_view chat_history_group(std::int64_t updated_ms, std::int64_t now_ms) {
    const auto at = local_moment(whole_seconds_of(updated_ms)), now = local_moment(whole_seconds_of(now_ms));
    if (!at || !now) return "Today";
    const std::int64_t days = now->day - at->day;
    return days <= 0 ? "Today" : days <= 7 ? "Previous 7 days" : "Older";
}

std::string chat_history_time(std::int64_t updated_ms, std::int64_t now_ms) {
    const auto at = local_moment(whole_seconds_of(updated_ms));
    if (!at) return {};
    const auto now = local_moment(whole_seconds_of(now_ms));
    if (now && now->day == at->day) return moment_text(at->tm, "%H:%M");
    // The day is appended as a number because %d would pad it: "Mar 5", not "Mar 05".
    return moment_text(at->tm, "%b ") + std::to_string(at->tm.tm_mday);
}

// Searches from the newest item back for a user or assistant text that isn't blank, then returns
// its first usable line without heading marks, backticks and double asterisks. "## **Fix** `a*b`"
// becomes "Fix a*b": a single asterisk stays.
std::string chat_preview_text(const agent::Chat& chat) {
    const std::string* text = nullptr;
    for (auto it = chat.items.rbegin(); it != chat.items.rend() && !text; ++it) {
        const std::string* t = nullptr;
        if (const auto* u = std::get_if<item::User>(&*it)) t = &u->text;
        else if (const auto* a = std::get_if<item::Assistant>(&*it)) t = &a->text;
        if (t && !base::trim(*t).empty()) text = t;
    }
    if (!text) return {};
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = base::trim(line);
        // A fence line is skipped, and so are the lines of code after it.
        if (line.empty() || line.starts_with("```")) continue;
        // A line of nothing but # makes find_first_not_of return npos; the min limits the cut to
        // the line's length, as remove_prefix must not go past the end.
        line.remove_prefix(std::min(line.find_first_not_of('#'), line.size()));
        line = base::trim(line);
        std::string out;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '`') continue;
            if (line[i] == '*' && i + 1 < line.size() && line[i + 1] == '*') {
                ++i;
                continue;
            }
            out += line[i];
        }
        return out;
    }
    return {};
}

// Blends the accent into an opaque row colour ahead of painting. In light mode it is 13% accent
// over white: 221.85 is 0.87 * 255, so a channel of 0 gives 222 and 255 stays 255. In dark mode
// the background is first darkened to 70%, then takes 19% accent: background 40 and accent 100
// give 0.81 * 28 + 19 = 41.68, so 42. The added 76.5 is 0.3 * 255 and keeps the alpha of opaque
// colours at 255.
Rgba open_chat_row_fill(const ThemePalette& pal) {
    const Rgba a = pal[kAccent], b = pal[kBackground];
    auto channel = [](float v) { return std::uint8_t(std::clamp(std::round(v), 0.0f, 255.0f)); };
    if (!pal.dark) {
        auto over_white = [&](std::uint8_t c) { return channel(0.13f * float(c) + 221.85f); };
        return {over_white(a.r), over_white(a.g), over_white(a.b), over_white(a.a)};
    }
    auto over_dark = [&](std::uint8_t ac, float bc) { return channel(0.81f * bc + 0.19f * float(ac)); };
    return {over_dark(a.r, 0.7f * float(b.r)), over_dark(a.g, 0.7f * float(b.g)), over_dark(a.b, 0.7f * float(b.b)),
            over_dark(a.a, 0.7f * float(b.a) + 76.5f)};
}

// Takes the reset in seconds but the present in milliseconds. A reset on today's local date shows
// the time alone, any other day adds the weekday; an empty string means there is no time to show.
std::string limit_reset_time(std::int64_t resets_s, std::int64_t now_ms) {
    constexpr std::int64_t kLastReset = 253'402'207'200;  // 9999-12-30 22:00 UTC
    if (resets_s > kLastReset) return {};
    const auto at = local_moment(resets_s);
    if (!at) return {};
    const auto now = local_moment(whole_seconds_of(now_ms));
    return moment_text(at->tm, now && now->day == at->day ? "%H:%M" : "%a %H:%M");
}

std::vector<UsageRow> chat_usage_rows(const agent::Chat& chat, std::string_view model_label) {
    const auto& u = chat.usage;
    // With no tokens counted there are no rows at all, even if the chat has a model or a cost.
    if (!u.input && !u.output && !u.cache_read && !u.cache_write && !chat.context) return {};
    std::vector<UsageRow> rows;
    if (!chat.model.empty()) rows.push_back({"Model", std::string(model_label)});
    rows.push_back({"Context now", format_token_count(chat.context)});
    // Tokens written to the cache count as input here, while those read from it get their own row:
    // input 200 and cache_write 1300 show as "1.5k".
    rows.push_back({"Input", format_token_count(u.input + u.cache_write)});
    rows.push_back({"Read from cache", format_token_count(u.cache_read)});
    rows.push_back({"Output", format_token_count(u.output)});
    if (chat.cost > 0.0) rows.push_back({"API price equivalent", "$" + base::fixed_number(chat.cost, 2)});
    return rows;
}

std::int64_t wall_clock_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Up to 999 the number is exact, from 1000 it is in thousands with one decimal, and from a million
// in millions with two: 1234567 gives "1.23M".
std::string format_token_count(std::uint64_t n) {
    if (n > 999'999) return base::fixed_number(double(n) / 1e6, 2) + "M";
    if (n > 999) return base::fixed_number(double(n) / 1e3, 1) + "k";
    return std::to_string(n);
}

// The agent picker: shown until an agent is chosen.

}  // namespace orv::app
