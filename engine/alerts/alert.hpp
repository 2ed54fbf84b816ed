// An alert rule as the user made it, the record of one firing, and the
// trigger state of one rule as the trigger test takes it on its own.
#pragma once

#include "base/json_value.hpp"
#include "core/symbol.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orv::engine {

enum class AlertOp : std::uint8_t { Crossing, CrossingUp, CrossingDown, GreaterThan, LessThan };
enum class AlertFreq : std::uint8_t { Once, OncePerBar, OncePerBarClose, EveryTime };

namespace condition {
// The newest close against a fixed level.
struct Price {
    AlertOp op = AlertOp::Crossing;
    double value = 0.0;
    friend bool operator==(const Price&, const Price&) = default;
};
// The newest close against a straight line through two points.
struct Line {
    AlertOp op = AlertOp::Crossing;
    std::int64_t t1 = 0;
    double p1 = 0.0;
    std::int64_t t2 = 0;
    double p2 = 0.0;
    bool extend = false;
    std::optional<std::uint64_t> drawing;
    friend bool operator==(const Line&, const Line&) = default;
};
// One plot of a study against a level, or against the close without one.
//
// `study_key` names the chart study the alert was made from by the key the
// layout saves with it; it is the only thing a chart study is matched by.
// `uid` is read and written for older files but never matched: it was a
// chart's running number, handed out afresh at every load. An alert stored
// before keys has none and watches the study its `study_spec` describes.
//
// `source_digest` is the digest of the script text the study's plots came
// from when the alert was made (series::BuiltinEntry::source_digest): while
// the script is that text, a plot that shares its title with others is still
// told by its index; once the text changed, it is not.
struct Plot {
    std::uint64_t uid = 0;
    std::string study;
    std::uint64_t plot = 0;
    std::string title;
    AlertOp op = AlertOp::Crossing;
    std::optional<double> value;
    std::string study_key = {};
    std::string source_digest = {};
    friend bool operator==(const Plot&, const Plot&) = default;
};
// The alert() calls of a script study; `uid` and `study_key` as for Plot.
struct Script {
    std::uint64_t uid = 0;
    std::string study;
    std::optional<std::string> title;
    std::string study_key = {};
    friend bool operator==(const Script&, const Script&) = default;
};
}  // namespace condition

using Condition = std::variant<condition::Price, condition::Line, condition::Plot, condition::Script>;

// The study a plot or script alert follows: its id and input values as JSON.
struct StudySpec {
    std::string id;
    base::json::Value inputs;
    friend bool operator==(const StudySpec&, const StudySpec&) = default;
};

struct Alert {
    std::int64_t id = 0;
    std::string name;
    std::string symbol;
    std::string tf = "1m";
    std::string message;
    bool notify = true;
    bool sound = true;
    std::string webhook;
    bool telegram = false;
    bool email = false;
    std::int64_t created = 0;
    std::uint32_t fired = 0;
    std::optional<core::Symbol> sym;
    std::optional<StudySpec> study_spec;
    // A pass reads the condition, repeat rule and activity of every alert
    // from the runtime's compact checks (alert_checks.hpp), which each save
    // keeps in step; the rule itself only for an expiry or a firing.
    Condition condition = condition::Price{};
    AlertFreq freq = AlertFreq::Once;
    bool active = true;
    std::optional<std::int64_t> expires;
    std::optional<std::int64_t> last_fired;
    friend bool operator==(const Alert&, const Alert&) = default;
};

// How one way a firing goes out (a desktop notification, a webhook, Telegram,
// an e-mail) went: still under way, delivered, refused by the place it went
// to (with its words), or not made (with why).
enum class DeliveryState : std::uint8_t { Sending, Delivered, Refused, NotMade };
struct DeliveryOutcome {
    std::string channel;  // as the log names it: "webhook to hooks.example", "telegram", ...
    DeliveryState state = DeliveryState::Sending;
    std::string words{};
    friend bool operator==(const DeliveryOutcome&, const DeliveryOutcome&) = default;
};

// One firing, as the alert log keeps it.
struct Fired {
    std::int64_t alert_id = 0;
    std::string name;
    std::string symbol;
    std::int64_t time = 0;
    std::string message;
    // Each way it went out, in delivery order; none for a firing of no
    // delivery (and every firing logged before outcomes were kept).
    std::vector<DeliveryOutcome> deliveries{};
    // Not part of the document: its row of the alert log (0: not logged),
    // and the firing's number in this process (0: fired in another), by
    // which its delivery's outcomes find it.
    std::int64_t log_id = 0;
    std::uint64_t firing = 0;
    friend bool operator==(const Fired& a, const Fired& b) {
        return a.alert_id == b.alert_id && a.name == b.name && a.symbol == b.symbol && a.time == b.time &&
               a.message == b.message && a.deliveries == b.deliveries;
    }
};

using AlertPair = std::pair<double, double>;  // watched value, level

// Never stored: every alert starts with none after a load or its own save.
struct AlertState {
    std::optional<AlertPair> previous;
    std::optional<AlertPair> last;
    std::optional<AlertPair> close;
    std::optional<std::int64_t> last_fire_bar;
    std::optional<std::int64_t> last_fire_time;
    std::int64_t last_bar = 0;
    friend bool operator==(const AlertState&, const AlertState&) = default;
};

}  // namespace orv::engine
