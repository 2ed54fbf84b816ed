// The interface every market-data source implements, and the values that
// sources and their callers share.
#pragma once

#include "core/symbol.hpp"
#include "core/timeframe.hpp"
#include "series/bar.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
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
    enum class Kind : std::uint8_t { Update = 0, Batch = 1, Idle = 2, Pause = 3 };
    Kind kind = Kind::Idle;
    Bar bar{};                // Update
    std::uint8_t flag = 0;    // Batch, Pause
    std::int64_t instant = 0; // Batch, Pause
    std::vector<Bar> bars;    // Batch

    static StreamItem update(const Bar& b) { return {Kind::Update, b, 0, 0, {}}; }
    static StreamItem idle() { return {}; }
    static StreamItem pause(std::int64_t ms) { return {Kind::Pause, Bar{}, 0, ms, {}}; }
};

// Answers true to keep the stream going, false to stop it.
using StreamSink = std::function<bool(StreamItem&)>;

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

}  // namespace orv::data
