// A process's alerts: the rules with their trigger states, the recent log,
// the bar series they watch, and the operations that change them (save,
// delete, fire) and test them (one pass per tick).
#pragma once

#include "base/channel.hpp"
#include "base/error.hpp"
#include "base/thread.hpp"
#include "engine/alerts/alert.hpp"
#include "engine/alerts/alert_email.hpp"
#include "engine/alerts/alert_series.hpp"

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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
};

struct AlertEntry {
    Alert alert;
    AlertState state;
};

// What an alert's last trigger test saw; the next test runs only on a change.
struct LastSeen {
    double a = 0.0;
    double b = 0.0;
    std::int64_t bar_time = 0;
    std::uint64_t generation = 0;
};

// The delivery thread of a runtime. Dropping or replacing it never waits: the
// worker finishes the queued jobs on its own once the channel closes, and
// only the background process waits for that (`finish_delivery`).
struct DeliveryThread {
    base::NamedThread thread;
    std::optional<base::Receiver<bool>> done;  // a value (or a closed channel) once the worker returned

    DeliveryThread() = default;
    DeliveryThread(DeliveryThread&&) noexcept = default;
    DeliveryThread& operator=(DeliveryThread&& o) noexcept {
        if (this != &o) {
            if (thread.joinable()) thread.detach();
            thread = std::move(o.thread);
            done = std::move(o.done);
        }
        return *this;
    }
    ~DeliveryThread() {
        if (thread.joinable()) thread.detach();
    }
};

struct AlertRuntime {
    std::optional<base::Sender<DeliveryJob>> notifier;
    DeliveryThread delivery;
    std::vector<AlertEntry> alerts;  // ascending id as loaded; saves append new ones
    std::deque<Fired> log;           // newest first
    std::filesystem::path scripts_dir;
    AlertSeriesMap series;
    std::unordered_map<std::int64_t, LastSeen> last_seen;
};

// Reads both tables; unreadable rows are left out (and stay in the table).
AlertRuntime load_alert_runtime(core::Workspace& ws, std::filesystem::path scripts_dir);

// Stores the alert and puts it in the list; a save that records a firing keeps
// its trigger state, any other save starts it afresh. A level that is not a
// finite number is refused: every stored document must read back.
base::Result<void> alert_to_json(AlertRuntime& rt, core::Workspace& ws, Alert alert, bool firing = false);

// Removes the alert's row; the alert leaves the list only when the row is gone,
// so a failed delete never comes back to fire at the next start.
base::Result<void> delete_alert(AlertRuntime& rt, core::Workspace& ws, std::int64_t id);

// The text an alert's firing delivers: a script's message verbatim, else the
// alert's own message with its placeholders filled, else "<ticker> — <condition>".
std::string alert_message(const Alert& alert, double price, std::int64_t time_ms, std::string_view override_text);
// "2026-12-17T12:00:00.12Z"; empty outside the years a time stamp can hold.
std::string alert_time_text(std::int64_t time_ms);

// Fires the alert at `index`: counters, log row, delivery job, save.
Fired alert_fire(AlertRuntime& rt, core::Workspace& ws, std::size_t index, double price,
                 std::string_view override_text, std::int64_t now_ms);

// The watched pair of an alert this tick; nothing leaves it untested.
using AlertValues = std::function<std::optional<WatchedPair>(const Alert& alert)>;
using AlertPrice = std::function<double(const Alert& alert)>;

// One pass: expired alerts are saved inactive, every other active alert whose
// pair changed is tested, and the ones that fire are fired in list order.
std::vector<Fired> alert_pass(AlertRuntime& rt, core::Workspace& ws, std::int64_t now_ms, const AlertValues& values,
                              const AlertPrice& price);

}  // namespace orv::engine
