// A scripted data source for tests: fixed bars, counted calls, scripted failures.
#pragma once

#include "data/source.hpp"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace orv::test {

// The overridden methods are const, so the counters, the script queue and the last arguments are
// mutable. The call counters are atomic because streams may run on other threads; last_count and
// last_instant are plain, so read them once the call has returned.
class FakeSource : public data::DataSource {
public:
    std::vector<core::Timeframe> served{
        {1, core::TimeUnit::Minute}, {1, core::TimeUnit::Hour}, {1, core::TimeUnit::Day}};
    // Keep these oldest first: latest and before trim from the front and would otherwise drop the
    // newest bars.
    std::vector<data::Bar> bars;  // what latest/since/before answer from
    // While set, latest, since and before return this error, after counting the call and noting
    // its arguments. Streams ignore it and end by their script's end_error.
    std::optional<data::FetchError> fail;
    // Each stream call pops one script: the updates to send, then how it ends.
    struct StreamScript {
        std::vector<data::Bar> updates;
        std::optional<data::FetchError> end_error;
        std::chrono::milliseconds run_time{0};
        bool stay_open = false;  // after the updates, idle until the sink stops
    };
    mutable std::mutex m;
    mutable std::deque<StreamScript> streams;
    mutable std::atomic<int> latest_calls{0}, since_calls{0}, before_calls{0}, stream_calls{0};
    mutable std::uint64_t last_count = 0;
    mutable std::int64_t last_instant = 0;
    std::function<void(std::chrono::milliseconds)> advance;  // lets a stream "run" on a manual clock

    std::vector<core::Timeframe> timeframes() const override { return served; }
    data::Fetched<std::vector<data::Bar>> latest(const core::Symbol&, core::Timeframe,
                                                 std::uint64_t count) const override {
        ++latest_calls;
        last_count = count;
        if (fail) return std::unexpected(*fail);
        auto out = bars;
        // Keeps the last count bars: with 100 bars and a count of 50, the first 50 go. The size
        // check keeps the iterator from landing before begin when fewer bars exist.
        if (out.size() > count) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(count));
        return out;
    }
    data::Fetched<std::vector<data::Bar>> since(const core::Symbol&, core::Timeframe, std::int64_t t) const override {
        ++since_calls;
        last_instant = t;
        if (fail) return std::unexpected(*fail);
        std::vector<data::Bar> out;
        // A bar exactly at t is included here and left out by before, so the two calls split the
        // history at t without overlap.
        for (auto& b : bars)
            if (b.time >= t) out.push_back(b);
        return out;
    }
    data::Fetched<std::vector<data::Bar>> before(const core::Symbol&, core::Timeframe, std::int64_t t,
                                                 std::uint64_t count) const override {
        ++before_calls;
        last_instant = t;
        last_count = count;
        if (fail) return std::unexpected(*fail);
        std::vector<data::Bar> out;
        for (auto& b : bars)
            if (b.time < t) out.push_back(b);
        if (out.size() > count) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(count));
        return out;
    }
    data::Fetched<void> stream(const core::Symbol&, core::Timeframe, const data::StreamSink& sink) const override {
        ++stream_calls;
        StreamScript script;
        {
            std::lock_guard lock(m);
            if (streams.empty()) {
                // Nothing scripted: stay idle until the sink stops.
                for (;;) {
                    data::StreamItem idle = data::StreamItem::idle();
                    if (!sink(idle)) return {};
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            // The script is copied and removed under the lock, so no two calls play the same one,
            // and its updates are sent after the lock is released.
            script = streams.front();
            streams.pop_front();
        }
        for (auto& b : script.updates) {
            data::StreamItem u = data::StreamItem::update(b);
            if (!sink(u)) return {};
        }
        // With stay_open set, the sink's refusal is the only way out, so advance and end_error are
        // never reached.
        while (script.stay_open) {
            data::StreamItem idle = data::StreamItem::idle();
            if (!sink(idle)) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The clock moves before the stream returns, so the caller sees the whole run time as
        // passed when it handles the ending.
        if (advance) advance(script.run_time);
        if (script.end_error) return std::unexpected(*script.end_error);
        return {};
    }
};

// A fake source whose live side only ever pauses, a minute at a time on `clock`.
class PausingSource : public FakeSource {
public:
    explicit PausingSource(const base::Clock& clock) : clock_(clock) {}
    data::Fetched<void> stream(const core::Symbol&, core::Timeframe, const data::StreamSink& sink) const override {
        ++stream_calls;
        for (;;) {
            data::StreamItem pause = data::StreamItem::pause(60'000, &clock_);
            if (!sink(pause)) return {};
            // The sink gets the item by reference and may set its flag. If the flag is not set
            // when the sink returns, this thread sleeps the minute itself, and on a clock that
            // stands still only the clock can end that sleep.
            if (!pause.flag) clock_.sleep_for(std::chrono::minutes(1));
        }
    }

private:
    // Held by reference, so the clock must outlive this source and any stream still running on it.
    const base::Clock& clock_;
};

// A flat bar with all four prices at c and a volume of 1, so a bar with volume 0 can be told apart
// from it.
inline data::Bar bar(std::int64_t t, double c) { return data::Bar{t, c, c, c, c, 1.0}; }

}  // namespace orv::test
