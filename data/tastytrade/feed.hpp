// DXLink feed messages: the FEED_SETUP and FEED_SUBSCRIPTION of the quote and
// candle profiles, the layout a FEED_CONFIG announces, the Candle events of
// FEED_DATA in FULL and COMPACT form, and the folding of candle events into
// snapshots and updates by their flags.
#pragma once

#include "data/source.hpp"
#include "data/tastytrade/dxlink.hpp"

#include "data/json.hpp"

#include <array>
#include <map>

namespace orv::data::tastytrade {

struct CandleLayout {
    enum class Kind : std::uint8_t { Unset, Full, Compact };
    Kind kind = Kind::Unset;
    std::size_t count = 0;  // Compact: values per event
    // Compact: positions of eventSymbol, eventFlags, index, time, open, high, low, close, volume.
    std::array<std::size_t, 9> at{};
    friend bool operator==(const CandleLayout&, const CandleLayout&) = default;
};

namespace flags {
inline constexpr std::uint64_t kTxPending = 0x01;
inline constexpr std::uint64_t kRemove = 0x02;
inline constexpr std::uint64_t kSnapshotBegin = 0x04;
inline constexpr std::uint64_t kSnapshotEnd = 0x08;
inline constexpr std::uint64_t kSnapshotSnip = 0x10;
}  // namespace flags

struct CandleEvent {
    std::optional<Bar> bar;  // absent when the prices were unusable
    std::int64_t index = 0;
    std::int64_t time = 0;
    std::uint64_t flags = 0;
};

inline constexpr std::size_t kMaxEvents = 10'000;

Fetched<CandleLayout> read_feed_config(const nlohmann::json& message, const CandleLayout& previous);
// The Candle events of a FEED_DATA's "data" for the subscribed symbol, appended to `out`.
Fetched<void> parse_feed_data(const CandleLayout& layout, const nlohmann::json& data, std::string_view candle_symbol,
                              std::vector<CandleEvent>& out);
// `parse_feed_data` of a whole FEED_DATA message given as its text: COMPACT
// data is read straight from the text, without building a JSON tree.
Fetched<void> parse_feed_data_text(const CandleLayout& layout, std::string_view message, std::string_view candle_symbol,
                                   std::vector<CandleEvent>& out);
// The nine values eventSymbol ... volume, each possibly absent.
std::optional<CandleEvent> read_candle_event(const std::array<const nlohmann::json*, 9>& values,
                                             std::string_view candle_symbol);
bool candle_is_sane(double open, double high, double low, double close, double volume);

struct CandleBatch {
    enum class Kind : std::uint8_t { Snapshot, Snipped, Update };
    Kind kind = Kind::Update;
    std::vector<Bar> bars;  // strictly ascending times, none before `from`
};

struct CandleSnapshot {
    std::map<std::int64_t, CandleEvent> held;  // by index; only events with a bar
    CandleBatch::Kind batch_kind = CandleBatch::Kind::Update;
    bool in_snapshot = false;
};

// A batch when something is complete; none while pending.
Fetched<std::optional<CandleBatch>> apply_candle_event(CandleSnapshot& snapshot, const CandleEvent& event,
                                                       std::int64_t from);

// Sends the candle profile's FEED_SETUP and FEED_SUBSCRIPTION on `channel`.
Fetched<void> feed_setup_message(DxlinkConnection& c, std::int64_t channel, std::string_view candle_symbol,
                                 std::int64_t from);

// The quote profile: FULL Trade and Summary events on channel 3.
nlohmann::json quote_feed_setup();
// Trade then Summary for each streamer symbol, in ascending order.
nlohmann::json quote_subscription(const std::vector<std::string>& sorted_symbols);

struct QuoteEvent {
    std::string_view symbol;
    bool trade = false;  // else Summary
    std::int64_t day_id = 0;
    double value = 0;  // Trade: a usable price; Summary: the previous close or 0
};
// One FULL quote event, when it is usable.
std::optional<QuoteEvent> read_quote_event(const nlohmann::json& event);

}  // namespace orv::data::tastytrade
