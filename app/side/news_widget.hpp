// The News widget: headlines about the active chart's symbol, asked of the
// hub every five minutes while open (every 15 s after a failure) and on the
// refresh button; a click opens the article in the browser.
#pragma once

#include "app/side/side_state.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}
namespace orv::core {
struct Symbol;
}
namespace orv::data {
struct HubHandles;
}
namespace orv::data::ev {
struct News;
}

namespace orv::app {

struct HubEventsState;
struct PanelEnv;

// What the widget reads and asks with: the headlines are about `symbol`, the
// active chart's, and their times are read in `zone`, the zone that chart
// shows its times in (null: UTC).
struct NewsWidgetContext {
    NewsState& news;
    const core::Symbol& symbol;
    std::optional<data::HubHandles>& hub;
    HubEventsState& hub_state;
    const date::time_zone* zone = nullptr;
};

bool news_due(const NewsState& s, std::string_view symbol_id, SideInstant now);
void news_mark_requested(NewsState& s, std::string_view symbol_id, SideInstant now);
// The refresh button: after an error the list shows loading; the next frame asks.
void news_refresh(NewsState& s);
void take_news_reply(NewsState& s, const data::ev::News& reply);
// "1m ago", "23h ago", "1d ago"; a future time counts as now; empty for an
// item without a time (0), which shows no age.
std::string news_age_text(std::int64_t now_ms, std::int64_t published_ms);
// When a headline was published, whole and naming its zone's offset, for the
// hover text beside the age: "12 Mar 2025, 23:30 UTC+9"; empty for an item
// without a time.
std::string news_published_text(std::int64_t published_ms, const date::time_zone* zone);

void news_widget(NewsWidgetContext cx, PanelEnv& env, Rect area);

}  // namespace orv::app
