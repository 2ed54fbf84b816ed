// The delivery worker: the thread "alert-delivery" that carries each fired
// alert out as a desktop notification, a webhook POST, a Telegram message and
// an e-mail, so that no network delay reaches the frame or the background
// loop. It shows the notification itself and hands each network step to the
// worker of its place, where deliveries keep their arrival order. Failures
// become lines of the recent-actions trace with every secret masked; nothing
// is retried.
#pragma once

#include "base/channel.hpp"
#include "data/http.hpp"
#include "engine/alerts/alert_email.hpp"
#include "engine/alerts/alert_runtime.hpp"

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orv::platform {
class CredentialStore;
struct DesktopNotification;
}  // namespace orv::platform

namespace orv::engine {

inline constexpr std::string_view kNotificationAppName = "Orvantis";
inline constexpr std::string_view kNotificationSound = "message-new-instant";
inline constexpr std::string_view kTelegramApiBase = "https://api.telegram.org";
inline constexpr std::string_view kSecretMask = "\u2026";
// Every webhook and Telegram request ends within this, so one peer that never
// answers cannot hold back later jobs or a hand-over for long.
inline constexpr std::chrono::milliseconds kDeliveryRequestLimit{20'000};
// Deliveries waiting for one place (a webhook host, Telegram, an SMTP server);
// a further one is dropped with a note.
inline constexpr std::size_t kDeliveryQueuePerTarget = 64;
// Places with a worker of their own; the ones after share one.
inline constexpr std::size_t kDeliveryTargets = 16;

// What the worker reaches the outside with; tests point each part at loopback stand-ins.
struct DeliverySetup {
    std::function<std::expected<void, std::string>(const platform::DesktopNotification&)> notify;
    data::HttpAgent http;
    std::string telegram_base = std::string(kTelegramApiBase);
    // The credential store secrets are read from; null: the system's.
    platform::CredentialStore* secrets = nullptr;
    std::function<std::expected<void, std::string>(const EmailSettings&, std::string_view password,
                                                   std::string_view subject, std::string_view body)>
        send_email;
    // Called after each outcome is told to the runtime (the window's wake); none: nothing is called.
    std::function<void()> told;
};

// What a way of delivery not made reads as when the delivery stopped first.
inline constexpr std::string_view kDeliveryStopped = "delivery stopped before it was made";
inline constexpr std::string_view kDeliverySentUnanswered =
    "sent, but delivery stopped before the answer came: the host may have it";
inline constexpr std::string_view kNoNotificationService = "there is no notification service here";

// The system's notification service, 20 s HTTP agent, Telegram and SMTP.
DeliverySetup system_delivery_setup();

// How long deliveries given up at a finish have to let go: a request in
// flight (whatever it waits for: a name lookup, a connection, a handshake, a
// reply) ends at its next check of the stop, which comes about once a second.
inline constexpr std::chrono::milliseconds kDeliveryCancelWait{5'000};

// What every owner's end gives the deliveries still queued before the rest
// is given up: a window's close, and every end of the background process (a
// hand-over, a signal, nothing left to watch), so that a host that hangs holds
// back neither the next owner's alerts nor a session's end.
inline constexpr std::chrono::milliseconds kDeliveryFinishLimit{3'000};

// Starts the delivery thread and gives the runtime the sending end, and the
// receiving end of the outcomes each way of each job ends with.
void start_alert_delivery(AlertRuntime& rt, DeliverySetup setup);
// Closes the channel and gives the queued jobs `limit` to go out. What is
// still under way then is given up: requests in flight are cancelled, queued
// ones are not started, and each delivery not made (which alert, to where) is
// written to the diagnostics log. The worker is then waited for, at most
// `cancel_wait` more; one still busy then, in a step that cannot be
// cancelled, is left to run, and it and every step queued behind it are
// logged as not made. True when every job was handled within `limit`.
bool finish_delivery(AlertRuntime& rt, std::chrono::milliseconds limit,
                     std::chrono::milliseconds cancel_wait = kDeliveryCancelWait);

// The thread body: returns once the channel is closed and empty and every
// place's worker has handled its queue.
void alert_notifier(base::Receiver<DeliveryJob> jobs, const DeliverySetup& setup);

// "application/json" when the message is exactly one JSON value nested at most
// 127 deep, else "text/plain; charset=utf-8".
std::string_view webhook_content_type(std::string_view message);
// The refusal of a webhook address, or nothing when it is blank or secure.
std::optional<std::string> webhook_address_problem(std::string_view address);
// Every occurrence of `secret` replaced by the mask (an empty secret masks nothing).
std::string mask_secret(std::string text, std::string_view secret);
// application/x-www-form-urlencoded: letters, digits and !()*-._~ kept, space as '+'.
std::string form_encode(std::string_view text);

}  // namespace orv::engine
