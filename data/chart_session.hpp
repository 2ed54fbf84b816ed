// Chart sessions: one thread per open chart (or compare series) that loads its
// bars from the cache and the source, keeps the last bar live through the
// source's stream, reconnects with growing pauses, and pages back on request.
#pragma once

#include "base/clock.hpp"
#include "data/bar_cache.hpp"
#include "data/hub_messages.hpp"
#include "data/source.hpp"

#include <date/tz.h>

namespace orv::data {

struct ChartSpec {
    core::Symbol symbol;
    core::Timeframe timeframe;
    bool extended_hours = false;
    bool live_allowed = false;
};

struct SessionControl {
    enum class Kind : std::uint8_t { More = 0, Older = 1, Stop = 2 };
    Kind kind = Kind::More;
    std::int64_t before_ms = 0;
};

struct SessionHandle {
    base::Sender<SessionControl> control;
    std::shared_ptr<SessionGate> gate;
};

// What every job started by the hub shares.
struct HubContext {
    bool demo = false;
    HubEventSink sink;
    std::filesystem::path cache_folder;
    const base::Clock* clock = &base::system_clock();
    SourceFactory sources{};  // empty: data_source_for
};

// What the hub knows about tastytrade when it starts a session.
struct TastytradeInfo {
    bool client = false;  // credentials are configured
    bool sandbox = false;
    // Makes a chart's tastytrade source from the hub's context (the argument
    // is the chart's extended-hours flag); empty while no client exists.
    std::function<SourcePtr(bool)> make_source;
};

bool chart_uses_tastytrade(const ChartSpec& spec, bool client_present, bool demo);

// Sends ChartOpened and starts the "data-<ticker>" thread; nothing when the thread can't start.
std::optional<SessionHandle> spawn_chart_session(const HubContext& ctx, std::uint64_t session_id, const ChartSpec& spec,
                                                 TastytradeInfo tastytrade);

// How many base bars a first load (and one page of older bars) asks for.
std::uint64_t load_count(core::Timeframe chart, core::Timeframe base);
std::uint64_t page_size(core::Timeframe chart, core::Timeframe base);

struct ChartSession {
    LiveStatus live;
    HubEventSink sink;
    std::shared_ptr<SessionGate> gate;
    base::Receiver<SessionControl> control;
    std::string cache_key;
    core::Symbol symbol;
    std::vector<Bar> bars;  // base timeframe, oldest first
    std::vector<std::pair<std::int64_t, double>> splits;
    core::Timeframe timeframe;
    core::Timeframe base_timeframe;
    SourcePtr source;
    std::uint64_t session_id = 0;
    const date::time_zone* zone = nullptr;  // null: UTC
    std::optional<BarCacheHandle> cache;
    bool exhausted = false;
    bool tastytrade = false;  // history arrives through the stream
    const base::Clock* clock = &base::system_clock();
    // The status the chart was last told, so that a repeat (every reconnect
    // that fails as the one before) is not sent again.
    struct Told {
        std::uint64_t code = 0;
        std::optional<std::string> text;
    };
    std::optional<Told> told;
};

bool poll_chart_session(ChartSession& s);
void send_chart_bars(ChartSession& s);
bool merge_bar(ChartSession& s, const Bar& bar);
// The stream's sink. `first_update` and `stopped` belong to the loading job.
bool apply_live_candles(ChartSession& s, bool& first_update, bool& stopped, StreamItem& item);

// The body of a session thread.
void chart_load_job(const HubContext& ctx, std::uint64_t session_id, ChartSpec spec, TastytradeInfo tastytrade,
                    std::shared_ptr<SessionGate> gate, base::Receiver<SessionControl> control);

}  // namespace orv::data
