// The live model of one chart: one symbol at one interval, its bars, the
// studies over them, panes, compares, drawings with their undo history, the
// view position and what the data hub, replay, scripts and the strategy
// tester attach to it. Owned by its slot, touched only on the interface thread.
#pragma once

#include "app/chart/mod/brick_builder.hpp"
#include "app/chart/mod/drawing.hpp"
#include "app/chart/mod/saved.hpp"
#include "core/sessions.hpp"
#include "core/symbol.hpp"
#include "core/tick.hpp"
#include "core/timeframe.hpp"
#include "data/chart_feed.hpp"
#include "series/bar.hpp"
#include "series/study.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace date {
class time_zone;
}

namespace orv::engine {
struct StrategyMarks;
}

namespace orv::app {

using series::Bar;
using Instant = std::chrono::steady_clock::time_point;

// A saved study the chart keeps without running it: a script's until the
// script is made (or while it fails to load), or one whose id no script and
// no built-in indicator answers to. It is saved again as it was read.
struct StudyPlaceholder {
    SavedStudy saved;
    std::shared_ptr<const series::BuiltinEntry> entry;  // what its legend row names; it draws nothing
};

struct StudyEntry {
    series::StudyInstance instance;
    StudyLook look;
    // The chart's running number for the study: good for this run only, given
    // afresh at every add and load. Nothing stored may name a study by it.
    std::uint64_t id = 0;
    std::uint64_t pane = 0;  // 0: the main pane
    bool visible = true;
    // The study's saved identity (SavedStudy::key): what stored documents name it by.
    std::string key = {};
    std::optional<StudyPlaceholder> placeholder = {};
};

// The data session's last reported state; Warning and Error carry a text.
struct ChartStatus {
    enum class Kind : std::uint8_t { Loading = 0, Live = 1, Warning = 2, Error = 3 };
    Kind kind = Kind::Loading;
    std::string text;
    friend bool operator==(const ChartStatus&, const ChartStatus&) = default;
};

struct ChartCompare {
    std::optional<std::int64_t> cut;  // during a layout replay: bars up to this time only
    ChartStatus status;
    core::Symbol symbol;
    std::vector<Bar> bars;
    PaneScale scale;
    std::uint64_t request_id = 0;  // 0 before its first request
    std::uint64_t pane = 0;        // its own pane in mode Pane, else 0
    Color color = 0;
    bool log = false;
    bool pct = false;
    bool visible = true;
    CompareMode mode = CompareMode::Percent;
};

// Present while the chart's candles come from a broker's streaming feed.
struct BrokerFeed {
    std::uint8_t kind = 0;
    std::optional<data::LiveStatus> details;  // of the latest feed event
};

struct ExtendedQuote {
    double price = 0;
    double regular_close = 0;
    std::int64_t time_ms = 0;
    core::ExtendedPhase phase = core::ExtendedPhase::Outside;  // Outside: no extended-hours quote
};

struct FundingInfo {
    std::string symbol_id;
    double rate = 0;
    std::int64_t next_funding_ms = 0;
};

// What a layout replay hands one of its charts.
struct LayoutReplayShare {
    std::vector<Bar> bars;
    std::int64_t bar_ms = 0;
    std::int64_t clock_ms = 0;
};

struct ReplayState {
    std::vector<Bar> full_bars;  // set aside while replay shows part of them
    std::optional<LayoutReplayShare> layout;
    Instant last_step{};
    std::size_t cursor = 0;
    std::uint8_t speed = 0;  // 0 to 5
    bool picking_start = false;
    bool playing = false;
    // The chart's data version once the replay's bars were in place: a script
    // result computed on an older version saw bars from before the start.
    std::uint64_t start_revision = 0;
};

struct Chart {
    // Identity and interval.
    core::Symbol symbol;
    core::Timeframe tf;
    std::uint64_t request_id = 0;  // the chart's data session at the hub
    ChartStyle style;
    const date::time_zone* exchange_zone = nullptr;
    const date::time_zone* display_zone = nullptr;
    // Identity of this chart for as long as it lives (pick results, marks).
    std::uint64_t identity = 0;

    // Bars: as delivered, and as displayed and computed on.
    std::vector<Bar> raw_bars;
    std::vector<Bar> bars;
    std::vector<std::uint8_t> day_flags;  // 1 where a new trading day starts
    std::string transform_key;
    double transform_param = 0.0;
    // The style's Renko box when it would make too many bricks (the legend says so).
    std::optional<double> refused_box;
    // Where the elements of a brick chart type stand, for live bars.
    std::optional<BrickCursor> bricks;
    std::optional<Bar> last_price;
    std::optional<Instant> last_price_changed_at;
    // When bars last arrived from the chart's data session, changed or not.
    std::optional<Instant> last_update_at;
    bool no_older_history = false;
    bool older_history_requested = false;

    // Studies, panes and compares.
    std::vector<StudyEntry> studies;
    // Placeholders of saved script studies whose scripts the driver has not started yet.
    std::vector<std::uint64_t> pending_scripts;
    std::unordered_map<std::uint64_t, std::string> script_errors;
    std::vector<Pane> panes;
    std::uint64_t next_id = 1;  // study and pane ids both come from here
    std::vector<ChartCompare> compares;

    // Drawings and their undo history (whole-list snapshots).
    std::vector<Drawing> drawings;
    std::vector<std::vector<Drawing>> undo;
    std::vector<std::vector<Drawing>> redo;
    std::uint64_t drawings_revision = 0;
    // The last drawing id this chart handed out, or the largest it loaded
    // (0: none): counted as taken, so a deleted drawing's id (an alert may
    // still name it) is not given to the next new one.
    std::uint64_t last_drawing_id = 0;

    // Attached by the hub and by other parts of the program.
    ChartStatus status;
    std::optional<BrokerFeed> broker_feed;
    std::optional<ExtendedQuote> ext_quote;
    std::optional<data::ChartEventsData> corporate_events;
    std::optional<FundingInfo> funding;
    std::optional<std::pair<std::string, Instant>> funding_asked;
    // Replaced whole by the strategy tester; painters may still hold the old one.
    std::shared_ptr<const engine::StrategyMarks> strategy_marks;
    std::optional<ReplayState> replay;
    std::optional<std::int64_t> pending_range_days;

    // View and flags.
    double right_bar = 6.0;
    float bar_spacing = 8.0f;
    bool legend_collapsed = false;
    bool log = false;
    bool percent = false;
    bool adj = false;
    bool ext = false;
    // Change counters; they only ever grow, by one per change.
    std::uint64_t revision = 0;          // what the saved layout holds changed
    std::uint64_t data_version = 0;      // the working bars may have changed
    std::uint64_t study_jobs_taken = 0;  // results of studies stepped off the interface thread
};

inline constexpr std::size_t kMaxDrawingUndo = 100;

// The chart takes part in a replay of the whole layout.
inline bool in_layout_replay(const Chart& chart) { return chart.replay && chart.replay->layout.has_value(); }
// A script result computed on data version `revision` predates the running
// replay's start, so it must be neither shown nor used.
inline bool script_result_predates_replay(const Chart& chart, std::uint64_t revision) {
    return chart.replay && revision < chart.replay->start_revision;
}

Chart new_chart(std::uint64_t request_id, core::Symbol symbol, std::uint32_t count, core::TimeUnit unit);

// Sets the display zone from the style's time zone choice.
void resolve_chart_time_zone(Chart& chart);

using core::tick_decimals;
// The style's precision when set, else the decimals of the symbol's tick.
std::uint8_t chart_price_decimals(const Chart& chart);

// Studies. A study whose catalogue entry wants its own pane gets one (the
// given pane, else a new one); others go to the main pane. Returns the id.
// The study keeps `key` (a saved study's, or one it had before it was made
// again) unless it is empty or another study of the chart has it; then it
// gets a new one.
std::uint64_t add_study(Chart& chart, series::StudyInstance instance, StudyLook look, std::optional<std::uint64_t> pane,
                        bool visible, std::string key = {});
// A key no study has had: 16 hex digits drawn at random, so that the studies
// of every chart, layout and workspace stay apart.
std::string new_study_key();
// The study of the chart with that saved key; none for an empty key.
const StudyEntry* find_study_by_key(const Chart& chart, std::string_view key);
// Whether a study or a compare in its own pane is drawn in the pane.
bool chart_pane_in_use(const Chart& chart, std::uint64_t pane);
// Removes the study and a pane no remaining study or compare uses.
void remove_study(Chart& chart, std::uint64_t id);
StudyEntry* find_study(Chart& chart, std::uint64_t id);

// Drawings.
void push_drawings_undo(Chart& chart);
void undo_drawings(Chart& chart);
void redo_drawings(Chart& chart);
// Replaces the list as loaded from the store: no counter changes, no history.
// A drawing whose id is 0 or repeats an earlier one's (a damaged or imported
// record) gets a new id.
void set_chart_drawings(Chart& chart, std::vector<Drawing> drawings);
// A new drawing's id by the first-free-id rule of every store: one past the
// largest taken (the drawings' and the last handed out), and past the largest
// id there is, the lowest free one.
std::uint64_t new_drawing_id(Chart& chart);

}  // namespace orv::app
