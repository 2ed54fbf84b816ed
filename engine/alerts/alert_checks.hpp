// What the alert pass reads of every alert on every tick, laid out as it reads
// it: one cache line per alert, in list order, with the rule's kind, operands
// and trigger memory. Names, messages and options stay in the list, so a pass
// over 20,000 alerts reads 1.25 MiB front to back instead of half a dozen
// lines out of each 600-byte entry.
#pragma once

#include "engine/alerts/alert.hpp"
#include "engine/alerts/alert_series.hpp"

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace orv::engine {

// One rule of a runtime's list. What a pass reads of it lies in the runtime's
// checks, at the same place.
struct AlertEntry {
    Alert alert;
};

enum class AlertKind : std::uint8_t { Price, Line, Plot, Script };

struct AlertCheck {
    enum Flag : std::uint8_t {
        kActive = 1,
        kMayExpire = 2,  // the expiry itself is read from the rule, only then
        kTested = 4,     // `last` and `last_bar` hold the last test
        kRemembers = 8,  // `since` holds the pair at the last bar close (bar-close alerts)
    };
    // No firing yet: earlier than any bar or instant.
    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();
    // What the last test saw: the watched pair and the newest bar's open
    // time. The next test runs only on a change. An every-time alert starts
    // from what it last fired at, stored with it.
    AlertPair last{0.0, 0.0};
    std::int64_t last_bar = 0;
    union Operand {
        double level;        // a price alert's
        std::uint64_t line;  // a line alert's place among the checks' lines
    } operand{0.0};
    // By the repeat rule: the pair at the last bar close (bar-close alerts),
    // and what fired last: the bar that closed (bar-close), the bar (once
    // per bar) or the wall-clock time (every time). Taken from the stored
    // rule whenever the check starts afresh, so a load never forgets it.
    struct Since {
        double close_a = 0.0;
        double close_b = 0.0;
        std::int64_t fired = kNever;
    } since;
    std::uint32_t series = 0;  // the alert's slot among the checks' series handles
    AlertKind kind = AlertKind::Price;
    AlertOp op = AlertOp::Crossing;
    AlertFreq freq = AlertFreq::Once;
    std::uint8_t flags = 0;
};
static_assert(sizeof(AlertCheck) == 64, "one cache line per alert");

// The checks of a list, kept in step with it by the runtime's functions. A
// list whose entries were added or removed elsewhere is noticed by its
// buffer, length or end ids, and the checks are made again, each keeping the
// trigger memory of the alert it had before.
class AlertChecks {
public:
    bool in_step(std::span<const AlertEntry> list) const;
    // Makes the checks again when they are out of step with the list.
    void sync(std::span<const AlertEntry> list);
    // After the list took a new entry at its end (in step before).
    void appended(std::span<const AlertEntry> list);
    // After the entry at `index` was replaced; `keep_memory` for a firing's
    // own save, which keeps what the test saw.
    void replaced(std::span<const AlertEntry> list, std::size_t index, bool keep_memory);
    // After entries were removed: `gone[i]` for each entry of the list before.
    void removed(std::span<const AlertEntry> list, const std::vector<bool>& gone);

    std::span<AlertCheck> rows() { return rows_; }
    // The check of an entry of `list`; none when the entry is not one of its
    // entries or the checks are out of step.
    const AlertCheck* check_of(std::span<const AlertEntry> list, const AlertEntry& entry) const;
    // The series of a check, taking its handle again after a change of the map.
    const AlertSeries* series_of(const AlertSeriesMap& map, const AlertCheck& check) const {
        return map.series_of(keys_[check.series], handles_[check.series]);
    }
    const AlertSeriesHandle& handle_of(const AlertCheck& check) const { return handles_[check.series]; }
    const condition::Line& line_of(const AlertCheck& check) const { return lines_[check.operand.line]; }

private:
    AlertCheck rule_of(const Alert& alert);
    void take_rule(AlertCheck& check, const Alert& alert);
    std::uint32_t slot_of(const Alert& alert);
    void note_list(std::span<const AlertEntry> list);

    std::vector<AlertCheck> rows_;
    std::vector<std::int64_t> ids_;  // the alert each row was made for
    std::vector<condition::Line> lines_;
    // One handle per series key, shared by the alerts watching that series.
    std::vector<std::string> keys_;
    mutable std::vector<AlertSeriesHandle> handles_;
    std::unordered_map<std::string, std::uint32_t> slots_;
    const AlertEntry* list_ = nullptr;
};

}  // namespace orv::engine
