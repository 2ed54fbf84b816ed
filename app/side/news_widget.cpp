/*
 * Keeps a list of headlines for the charted symbol and draws it. Each call to news_widget first
 * takes a waiting reply, then sends a new request if news_due says so, and then draws from
 * NewsState. The tag in that state picks between loading text, error text and rows, while
 * last_request paces the requests and in_flight marks one that is unanswered. The refresh button
 * sends nothing itself: it clears last_request, which makes the next call find a request due.
 */
#include "app/side/news_widget.hpp"

#include "app/hub_events_state.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/side/kept_answer.hpp"
#include "app/format.hpp"
#include "app/window/desktop.hpp"
#include "app/widgets/side_list.hpp"
#include "app/widgets/side_text.hpp"
#include "app/widgets/icon_buttons.hpp"
#include "app/widgets/colour_rules.hpp"
#include "app/chart/mod/time_texts.hpp"
#include "base/clock.hpp"
#include "core/symbol_text.hpp"
#include "data/hub_messages.hpp"
#include "data/overview/news.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orv::app {

namespace {

constexpr std::string_view kNewsLoading = "Loading…";
constexpr std::string_view kNoHeadlines = "No headlines right now.";
constexpr float kNewsItemHeight = 50.0f;

// The pace depends on the last outcome: after an error the next try comes in 15 s, otherwise in
// 300 s.
double news_interval_s(const NewsState& s) { return s.tag == ResultTag::Error ? 15.0 : 300.0; }

}  // namespace

// A symbol other than the last one asked about is due at once, whatever the time since that
// request.
bool news_due(const NewsState& s, std::string_view symbol_id, SideInstant now) {
    if (!s.last_request || s.last_request->first != symbol_id) return true;
    return std::chrono::duration<double>(now - s.last_request->second).count() > news_interval_s(s);
}

void news_mark_requested(NewsState& s, std::string_view symbol_id, SideInstant now) {
    // The comparison has to come before last_request is overwritten. Headlines of another symbol
    // are dropped at once, while a repeat for the same symbol leaves the old ones on show until
    // the reply arrives.
    if (s.last_request && s.last_request->first != symbol_id) {
        s.tag = ResultTag::Loading;
        s.items.clear();
        s.error.clear();
    }
    s.last_request = {std::string(symbol_id), now};
    s.in_flight = now;
}

void news_refresh(NewsState& s) {
    if (s.tag == ResultTag::Error) s.tag = ResultTag::Loading;
    s.last_request.reset();
}

// A failure clears the list and keeps the error text. A reply with neither error nor rows counts
// as success with an empty list, which the widget shows as "No headlines right now."
void take_news_reply(NewsState& s, const data::ev::News& reply) {
    s.in_flight.reset();
    s.items.clear();
    if (reply.error) {
        s.tag = ResultTag::Error;
        s.error = *reply.error;
        return;
    }
    s.tag = ResultTag::Rows;
    s.error.clear();
    if (reply.rows)
        for (const data::NewsItem& n : reply.rows->items)
            s.items.push_back({n.title, n.source, n.link, n.published_ms});
}

std::string news_age_text(std::int64_t now_ms, std::int64_t published_ms) {
    if (published_ms <= 0) return {};  // the item came without a usable time
    const std::int64_t age = std::max<std::int64_t>(0, now_ms - published_ms);
    // Units round down, with a minimum of one minute: 30 s shows as 1m, 59 min 59 s as 59m, and 47
    // hours as 1d.
    if (age < 3'600'000) return fmt::format("{}m ago", std::max<std::int64_t>(1, age / 60'000));
    if (age <= 86'399'999) return fmt::format("{}h ago", age / 3'600'000);
    return fmt::format("{}d ago", age / 86'400'000);
}

std::string news_published_text(std::int64_t published_ms, const date::time_zone* zone) {
    if (published_ms <= 0) return {};
    const auto at = zoned_time_of(zone, published_ms);
    if (!at) return {};
    return format_zoned_time(at, "%d %b %Y, %H:%M") + " " + zone_offset_at(zone, published_ms);
}

void news_widget(NewsWidgetContext cx, PanelEnv& env, Rect area) {
    NewsState& s = cx.news;
    // Taking the reply first lets its outcome set the interval used below, and keeps it from
    // clearing the in_flight mark of a request sent later in this call.
    take_kept_answer(cx.hub_state.news, [&](const auto& reply) { take_news_reply(s, reply); });
    const ThemePalette& p = env.palette;
    const core::Symbol& symbol = cx.symbol;
    const SideInstant now = std::chrono::steady_clock::now();
    // Asks for a repaint after the interval, so that a window with no input still gets to the next
    // request.
    env.ui.request_repaint_after(news_interval_s(s));
    if (news_due(s, symbol.id, now)) {
        news_mark_requested(s, symbol.id, now);
        const std::uint64_t id = ++cx.hub_state.news_request_id;
        if (cx.hub) data::send_hub_request(cx.hub->requests, data::req::LoadNews{symbol, id});
    }
    // The 0.7 s minimum keeps the button turning, and deaf to clicks, for a moment even when the
    // reply comes at once.
    const bool busy = s.in_flight.has_value() ||
                      (s.last_request && std::chrono::duration<double>(now - s.last_request->second).count() < 0.7);
    if (busy) env.ui.request_repaint_after(0.05);

    const Rect row{{area.min.x, area.min.y}, {area.max.x, area.min.y + 28.0f}};
    text_at(env.painter, TextAnchor::Left, row.min.x, row.center().y, {FontFamily::Proportional, 12.5f}, p[kFaintText],
            fmt::format("About {}", core::symbol_ticker(symbol.id)));
    const Rect button{{row.max.x - 28.0f, row.min.y}, row.max};
    const Response refresh = interact(button, widget_id("news-refresh"), Sense::Click);
    paint_refresh_button(env.painter, p, button, busy, refresh.hovered ? 1.0f : 0.0f, float(env.now * 6.0));
    hover_text(refresh, "Refresh");
    // This runs before the text is chosen below, so a click after an error already shows
    // "Loading…" in the same frame.
    if (refresh.clicked && !busy) news_refresh(s);
    float y = row.max.y + 4.0f;
    const FontSpec faint{FontFamily::Proportional, 11.5f};
    if (s.tag != ResultTag::Rows || s.items.empty()) {
        const std::string_view text = s.tag == ResultTag::Loading ? kNewsLoading
                                      : s.tag == ResultTag::Error ? std::string_view(s.error)
                                                                  : kNoHeadlines;
        text_at(env.painter, TextAnchor::Left, area.min.x, y + 10.0f, {FontFamily::Proportional, 12.5f}, p[kFaintText],
                text);
        return;
    }
    // Ages need the wall clock, as headlines carry calendar times; the request pacing above uses
    // the steady clock, which clock changes do not move.
    const std::int64_t now_ms = base::system_clock().now_ms();
    const FontSpec title{FontFamily::Medium, 12.5f};
    std::optional<std::string> clicked;
    {
        // The total height and the step passed to list.next must use the same item height, or the
        // scroll range would not match the rows.
        SideList list(env, widget_id("news"), Rect{{area.min.x, y}, area.max}, kNewsItemHeight * float(s.items.size()));
        for (std::size_t i = 0; i < s.items.size(); ++i) {
            const Rect r = list.next(kNewsItemHeight);
            if (!list.visible(r)) continue;
            const NewsHeadline& item = s.items[i];
            const Response resp = interact(r, widget_id("news-item", int(i)), Sense::Click);
            if (resp.hovered) {
                env.painter.rect_filled(r, hover_wash(p, 1.0f), 6.0f);
                set_cursor(Cursor::PointingHand);
            }
            const float inner = r.width() - 8.0f;
            const PainterTextMeasure tm(env.painter, title);
            env.painter.text({r.min.x + 4.0f, r.min.y + 6.0f}, title, p[kStrongText],
                             ellipsize_to_width(tm, inner, item.title));
            const PainterTextMeasure fm(env.painter, faint);
            const std::string age = news_age_text(now_ms, item.published_ms);
            env.painter.text(
                {r.min.x + 4.0f, r.min.y + 26.0f}, faint, p[kFaintText],
                ellipsize_to_width(fm, inner, age.empty() ? item.source : fmt::format("{} · {}", item.source, age)));
            // The age is all the row has room for; the hover names the day and time.
            const std::string published = news_published_text(item.published_ms, cx.zone);
            if (!item.title.empty() || !published.empty())
                hover_text(resp, published.empty()    ? item.title
                                 : item.title.empty() ? published
                                                      : fmt::format("{}\n{}", item.title, published));
            if (resp.clicked) clicked = item.link;
        }
    }
    // The link was copied out of the item, and it is opened only after the list's scope has ended.
    if (clicked) open_link(*clicked);
}

}  // namespace orv::app
