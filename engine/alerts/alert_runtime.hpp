// A process's alerts: the rules with their trigger states, the recent log,
// the bar series they watch, and the operations that change them (save,
// delete, fire) and test them (one pass per tick).
#pragma once

#include "base/channel.hpp"
#include "base/error.hpp"
#include "base/thread.hpp"
#include "core/store_write.hpp"
#include "engine/alerts/alert.hpp"
#include "engine/alerts/alert_checks.hpp"
#include "engine/alerts/alert_email.hpp"
#include "engine/alerts/alert_series.hpp"
#include "series/study.hpp"

#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orv::core {
struct Workspace;
}

namespace orv::engine {

inline constexpr std::size_t kAlertLogInMemory = 500;

// One firing's delivery order, handed to the delivery thread.
struct DeliveryJob {
    std::string title;
    std::string message;
    std::string webhook;
    std::optional<std::string> telegram_chat_id;
    std::optional<EmailSettings> email;
    bool notify = true;
    bool sound = true;
    std::int64_t alert_id = 0;  // the alert it comes from, named when it could not go out
    // The firing it delivers (Fired::firing, Fired::log_id), to which each
    // way's outcome goes back; 0: none is told.
    std::uint64_t firing = 0;
    std::int64_t log_id = 0;
};

// The ways a job goes out, in delivery order, each under way.
std::vector<DeliveryOutcome> delivery_channels(const DeliveryJob& job);

// How one way of a job went, told back to the runtime's owner.
struct DeliveryReport {
    std::uint64_t firing = 0;
    std::int64_t log_id = 0;
    DeliveryOutcome outcome;
};

// What a firing's way still under way reads as once the process that sent it
// has ended (a kill, a crash): nothing tells how it went.
inline constexpr std::string_view kDeliveryOutcomeLost = "Orvantis ended before it was told how this went";

// What a running delivery shares with its owner: the flag that ends it early
// and the deliveries it then gave up (alert_delivery.cpp).
struct DeliveryStop;

// The delivery thread of a runtime. Dropping or replacing it never waits: the
// worker finishes the queued jobs on its own once the channel closes. Its
// owners end it with `finish_delivery` instead, which bounds the wait.
struct DeliveryThread {
    base::NamedThread thread;
    std::optional<base::Receiver<bool>> done;  // a value (or a closed channel) once the worker returned
    std::shared_ptr<DeliveryStop> stop;

    DeliveryThread() = default;
    DeliveryThread(DeliveryThread&&) noexcept = default;
    DeliveryThread& operator=(DeliveryThread&& o) noexcept {
        if (this != &o) {
            if (thread.joinable()) thread.detach();
            thread = std::move(o.thread);
            done = std::move(o.done);
            stop = std::move(o.stop);
        }
        return *this;
    }
    ~DeliveryThread() {
        if (thread.joinable()) thread.detach();
    }
};

// A study made for a plot or script alert, with the bars it was computed over.
struct AlertStudyBuild {
    std::optional<series::StudyInstance> study;
    std::shared_ptr<const void> keep;  // what the study's description lives in (a script's)
    std::string error;
    std::vector<std::uint8_t> day_flags;
    std::uint64_t revision = 0;
    std::uint64_t generation = 0;
};

// The live study of one plot or script alert, kept while its fingerprint
// (series, study id, inputs) stays the same.
struct AlertStudy {
    std::string fingerprint;
    std::optional<series::StudyInstance> study;
    std::shared_ptr<const void> keep;
    std::string error;  // why it could not be built; reported once
    // Why it watches no plot (gone, or no longer told from another): logged
    // once, until the plot comes back; empty while it has its plot.
    std::string_view plot_missing;
    std::vector<std::uint8_t> day_flags;
    std::uint64_t revision_seen = 0;
    std::optional<std::uint64_t> generation_seen;
    // A build (or a whole recomputation) under way on another thread.
    std::optional<std::future<AlertStudyBuild>> pending;
};

// One alert() call of a script, as the study has it.
struct AlertCall {
    std::string message;
    std::int64_t time = 0;  // the open time of the bar it was made on
    std::string title;      // empty for a plain call
};
struct ScriptCalls {
    std::vector<AlertCall> calls;
    std::int64_t bar_time = 0;  // the newest bar's
};
// What a script alert's evaluations have seen: the (time, message) of every
// call, and the newest bar of the latest evaluation. A call made on a bar
// older than that one is history when it shows up (a study computed again
// from its first bar, the chart's study handing the alert to a copy of its
// own or back): noted, never fired.
struct SeenScriptCalls {
    std::set<std::pair<std::int64_t, std::string>> calls;
    std::int64_t bar_time = 0;
};

// A stored alert whose text didn't read: its row stays as it is and its text
// is kept aside in the settings; it is not watched until it is mended.
struct UnreadableAlert {
    std::int64_t id = 0;
    std::string error;  // why it didn't read, with its position
    bool kept = false;  // its text is in the settings under unreadable_alert_key's set-aside key
    friend bool operator==(const UnreadableAlert&, const UnreadableAlert&) = default;
};
// "alert_<id>": the name the log and the set-aside key give the stored alert.
std::string unreadable_alert_key(std::int64_t id);
// What the user reads of it.
std::string unreadable_alert_text(const UnreadableAlert& u);

struct AlertRuntime {
    std::optional<base::Sender<DeliveryJob>> notifier;
    DeliveryThread delivery;
    // The outcomes the delivery tells, and the count of firings it was given.
    std::optional<base::Receiver<DeliveryReport>> delivery_reports;
    std::uint64_t firings = 0;
    std::vector<AlertEntry> alerts;  // ascending id as loaded; saves append new ones
    // What a pass reads of each alert, in step with `alerts` through the
    // functions below (entries added or removed elsewhere are noticed; an
    // entry is never changed in place).
    AlertChecks checks;
    std::deque<Fired> log;                    // newest first
    std::vector<UnreadableAlert> unreadable;  // as loaded, ascending id
    std::filesystem::path scripts_dir;
    AlertSeriesMap series;
    std::unordered_map<std::int64_t, AlertStudy> script_sessions;
    // Why an alert watches nothing this pass, in the user's words, as the
    // process found it beside its own studies (the window: a chart study the
    // alert names that fails on the chart). Filled anew at every pass.
    std::unordered_map<std::int64_t, std::string> watch_problems;
    // The calls of each script alert seen so far, and where they were seen up to.
    std::unordered_map<std::int64_t, SeenScriptCalls> script_alerts;
};

// `alerts_fired_away` as stored (core::setting_key::alerts_fired_away): '+'
// and digits only, anything else 0.
std::uint64_t fired_away_count(std::optional<std::string_view> stored);

// Reads both tables; an alert's row that doesn't read is left out of the
// list (and stays in the table as it is), kept aside, logged and listed in
// `unreadable`. Without the right to write (a look that only reads) none is
// kept aside, and none is written over either.
AlertRuntime load_alert_runtime(std::optional<core::StoreWrite> can_write, core::Workspace& ws,
                                std::filesystem::path scripts_dir);

// Stores the alert and puts it in the list; a save that records a firing keeps
// its trigger state, any other save starts it afresh. A level that is not a
// finite number is refused: every stored document must read back.
base::Result<void> alert_to_json(core::StoreWrite can_write, AlertRuntime& rt, core::Workspace& ws, Alert alert,
                                 bool firing = false);

// Removes the alert's row; the alert leaves the list only when the row is gone,
// so a failed delete never comes back to fire at the next start.
base::Result<void> delete_alert(core::StoreWrite can_write, AlertRuntime& rt, core::Workspace& ws, std::int64_t id);

// The text an alert's firing logs and delivers, cut to what an alert shows: a
// script's message, else the alert's own message with its placeholders
// filled, else "<ticker> — <condition>".
std::string alert_message(const Alert& alert, double price, std::int64_t time_ms, std::string_view override_text);
// "2026-12-17T12:00:00.12Z"; empty outside the years a time stamp can hold.
std::string alert_time_text(std::int64_t time_ms);

// The outcomes the delivery told since the last call, each put in its
// firing, in the log and in its stored row; whether any came.
bool take_delivery_reports(core::StoreWrite can_write, AlertRuntime& rt, core::Workspace& ws);

// Fires the alert at `index`: counters, log row, delivery job, save; `on`,
// what the trigger test fired for, is stored with the rule.
Fired alert_fire(core::StoreWrite can_write, AlertRuntime& rt, core::Workspace& ws, std::size_t index, double price,
                 std::string_view override_text, std::int64_t now_ms, std::optional<FiredOn> on = std::nullopt);

// The watched pair of an alert this tick; nothing leaves it untested. An
// entry of the list finds its series through its check (alert_entry_price_values).
using AlertValues = std::function<std::optional<WatchedPair>(const AlertEntry& entry)>;
using AlertPrice = std::function<double(const Alert& alert)>;
// The calls of a script alert's study this tick; nothing leaves it untested.
using AlertCalls = std::function<std::optional<ScriptCalls>(const Alert& alert)>;

// The messages a script alert fires for these calls, in call order: each new
// (time, message) pair whose title matches once, unless it was made on a bar
// older than the newest one the evaluation before saw; the first evaluation
// after a load or a save only notes what is there.
std::vector<std::string> script_call_firings(AlertRuntime& rt, const Alert& alert, const ScriptCalls& calls);

// The watched pair of a price or line alert of the list from the runtime's
// series, found through the entry's check when it is one of the list's.
std::optional<WatchedPair> alert_entry_price_values(const AlertRuntime& rt, const AlertEntry& entry, std::int64_t now);

// One pass: expired alerts are saved inactive, every other active alert whose
// pair changed is tested, and the ones that fire are fired in list order.
std::vector<Fired> alert_pass(core::StoreWrite can_write, AlertRuntime& rt, core::Workspace& ws, std::int64_t now_ms,
                              const AlertValues& values, const AlertPrice& price, const AlertCalls& calls = {});

}  // namespace orv::engine
