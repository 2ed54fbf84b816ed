// The interface every market-data source implements, and the values that
// sources and their callers share.
#pragma once

#include "base/clock.hpp"
#include "core/symbol.hpp"
#include "core/timeframe.hpp"
#include "series/bar.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orv::data {

using series::Bar;

struct FetchError {
    enum class Kind : std::uint8_t { Unreachable = 0, Failed = 1, ServiceFailed = 2 };
    Kind kind = Kind::Unreachable;
    std::string text;  // empty for Unreachable: worded later by the 120-second rule

    static FetchError unreachable() { return {Kind::Unreachable, {}}; }
    static FetchError failed(std::string t) { return {Kind::Failed, std::move(t)}; }
    static FetchError service_failed(std::string t) { return {Kind::ServiceFailed, std::move(t)}; }
    friend bool operator==(const FetchError&, const FetchError&) = default;
};

template <class T>
using Fetched = std::expected<T, FetchError>;

// A timeframe of no units (only a hand-edited document holds one) has no bars
// and no bar length to divide time by; sources refuse it before any arithmetic.
inline Fetched<void> check_timeframe(core::Timeframe tf) {
    if (tf.count == 0) return std::unexpected(FetchError::failed("A timeframe needs a count of at least 1."));
    return {};
}

struct StreamItem {
    // Pause: the source has nothing new for `instant` milliseconds. A sink
    // that can wait for its stop waits that long, answering at once when
    // stopped, and sets `flag`; otherwise the source sleeps by itself.
    // AskStop: a source that waits on something besides time asks for the
    // sink's stop, to end that wait the moment the sink is stopped. A sink
    // with a stop puts it in `stop` and sets `flag`; one that doesn't is still
    // asked whether to go on through idle items, as before.
    enum class Kind : std::uint8_t { Update = 0, Batch = 1, Idle = 2, Pause = 3, AskStop = 4 };
    Kind kind = Kind::Idle;
    Bar bar{};                           // Update
    std::uint8_t flag = 0;               // Batch, Pause, AskStop
    std::int64_t instant = 0;            // Batch, Pause
    std::vector<Bar> bars;               // Batch
    const base::Clock* clock = nullptr;  // Pause: the clock it runs on (none: the real one)
    std::stop_token stop{};              // AskStop: the sink's answer

    static StreamItem update(const Bar& b) { return {Kind::Update, b, 0, 0, {}, nullptr, {}}; }
    static StreamItem idle() { return {}; }
    static StreamItem pause(std::int64_t ms, const base::Clock* on = nullptr) {
        return {Kind::Pause, Bar{}, 0, ms, {}, on, {}};
    }
    static StreamItem ask_stop() { return {Kind::AskStop, Bar{}, 0, 0, {}, nullptr, {}}; }
};

// Takes a pause for a sink with nothing else to do meanwhile: waits it out on
// the pause's clock, ending at once on `stop`; false when stopped.
inline bool wait_out_pause(StreamItem& pause, std::stop_token stop) {
    const base::Clock& clock = pause.clock ? *pause.clock : base::system_clock();
    pause.flag = 1;
    return clock.sleep_until(clock.mono() + std::chrono::milliseconds(pause.instant), std::move(stop));
}

// Answers a source's AskStop with `stop`; false when already stopped.
inline bool answer_ask_stop(StreamItem& ask, std::stop_token stop) {
    ask.flag = 1;
    ask.stop = std::move(stop);
    return !ask.stop.stop_requested();
}

// Answers true to keep the stream going, false to stop it.
using StreamSink = std::function<bool(StreamItem&)>;

// The sink's stop, asked for once before a source's first wait; a token that
// can never be stopped when the sink keeps none, nullopt when the sink stopped.
inline std::optional<std::stop_token> ask_sink_stop(const StreamSink& sink) {
    StreamItem ask = StreamItem::ask_stop();
    if (!sink(ask)) return std::nullopt;
    if (!ask.flag) return std::stop_token{};
    return std::move(ask.stop);
}

// A polling source's wait between two looks: offered to the sink as a pause
// (a sink that waits on its own stop ends it the moment it is stopped), else
// slept on `clock` and followed by an idle item; false when the sink stopped.
inline bool idle_tick(const base::Clock& clock, std::chrono::milliseconds tick, const StreamSink& sink) {
    StreamItem pause = StreamItem::pause(tick.count(), &clock);
    if (!sink(pause)) return false;
    if (pause.flag) return true;
    clock.sleep_for(tick);
    StreamItem idle = StreamItem::idle();
    return sink(idle);
}

// One market-data source. Sources are immutable once made and shared across
// threads, so every operation is const and thread-safe.
class DataSource {
public:
    virtual ~DataSource() = default;

    virtual std::optional<std::shared_ptr<const std::string>> source_note(const core::Symbol&) const {
        return std::nullopt;
    }
    virtual std::vector<core::Timeframe> timeframes() const = 0;
    virtual Fetched<std::vector<Bar>> latest(const core::Symbol&, core::Timeframe, std::uint64_t count) const = 0;
    virtual Fetched<std::vector<Bar>> since(const core::Symbol&, core::Timeframe, std::int64_t t_ms) const = 0;
    virtual Fetched<std::vector<Bar>> before(const core::Symbol&, core::Timeframe, std::int64_t t_ms,
                                             std::uint64_t count) const = 0;
    virtual Fetched<void> stream(const core::Symbol&, core::Timeframe, const StreamSink& sink) const = 0;
    virtual Fetched<void> stream_from(const core::Symbol& s, core::Timeframe tf, std::int64_t /*start_ms*/,
                                      const StreamSink& sink) const {
        return stream(s, tf, sink);
    }
};

using SourcePtr = std::shared_ptr<const DataSource>;

// What makes a symbol's source for the hub and its jobs: empty means
// `data_source_for` (tests and tools give scripted sources instead).
using SourceFactory = std::function<SourcePtr(const core::Symbol&, bool demo)>;

}  // namespace orv::data
