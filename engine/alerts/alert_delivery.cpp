#include "engine/alerts/alert_delivery.hpp"

#include "base/diag.hpp"
#include "base/thread.hpp"
#include "base/url.hpp"
#include "core/secrets.hpp"
#include "platform/notify.hpp"

#include <fmt/format.h>
#include "data/json.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace orv::engine {

// Set by a finish that gives up on what is left; the worker and its places
// then start nothing more, and name each delivery they did not make. Every
// step handed to a place is kept here until it is done, so that one held up
// in a step that cannot be cancelled (or queued behind it) is named too.
struct DeliveryStop {
    std::atomic<bool> stopping{false};
    std::mutex m;
    std::vector<std::string> not_delivered;    // under m
    std::vector<std::string> sent_unanswered;  // under m: sent, cancelled while the reply was awaited
    struct Outstanding {
        std::string line;
        bool under_way = false;
        // Whose outcome it is: the firing and the way it goes out.
        std::uint64_t firing = 0;
        std::int64_t log_id = 0;
        std::string channel;
    };
    std::map<std::uint64_t, Outstanding> outstanding;  // under m, by ticket
    std::uint64_t next_ticket = 1;                     // under m
    bool abandoned = false;                            // under m: the list went to the log with what was left
    // Where each way's outcome is told, and who is woken for it (set before the worker starts).
    std::optional<base::Sender<DeliveryReport>> reports;
    std::function<void()> told;

    bool stopped() const { return stopping.load(std::memory_order_acquire); }
    // How one way of a firing went, to its runtime.
    void report(std::uint64_t firing, std::int64_t log_id, std::string channel, DeliveryState state,
                std::string words = {}) const {
        if (!reports || firing == 0) return;
        if (reports->send(
                DeliveryReport{firing, log_id, DeliveryOutcome{std::move(channel), state, std::move(words)}}) &&
            told)
            told();
    }
    void report(const DeliveryJob& job, std::string_view channel, DeliveryState state, std::string words = {}) const {
        report(job.firing, job.log_id, std::string(channel), state, std::move(words));
    }
    // `target` names the place as the failure notes do: a host, never a path, token or password.
    static std::string line_of(const DeliveryJob& job, std::string_view target) {
        return job.alert_id != 0 ? fmt::format("alert {} (\"{}\"): {}", job.alert_id, job.title, target)
                                 : fmt::format("\"{}\": {}", job.title, target);
    }
    // A step handed to its place; the ticket follows it.
    std::uint64_t queued(const DeliveryJob& job, std::string_view target) {
        std::lock_guard lock(m);
        const std::uint64_t ticket = next_ticket++;
        outstanding.emplace(ticket,
                            Outstanding{line_of(job, target), false, job.firing, job.log_id, std::string(target)});
        return ticket;
    }
    void started(std::uint64_t ticket) {
        std::lock_guard lock(m);
        if (auto it = outstanding.find(ticket); it != outstanding.end()) it->second.under_way = true;
    }
    // Made, or failed with a note of its own.
    void done(std::uint64_t ticket) {
        std::lock_guard lock(m);
        outstanding.erase(ticket);
    }
    // Not made because delivery stopped: never started, or cancelled while
    // under way. One whose request had all gone out (`sent`) may have reached
    // its host, and is listed apart, so that re-sending the list does not
    // send that firing twice.
    void give_up(std::uint64_t ticket, bool sent = false) {
        Outstanding o;
        {
            std::lock_guard lock(m);
            auto it = outstanding.find(ticket);
            if (it == outstanding.end()) return;
            o = std::move(it->second);
            outstanding.erase(it);
            if (sent) sent_unanswered.push_back(o.line + " (sent; no reply before the stop)");
            else not_delivered.push_back(o.under_way ? o.line + " (cancelled while under way)" : o.line);
        }
        report(o.firing, o.log_id, std::move(o.channel), DeliveryState::NotMade,
               std::string(sent ? kDeliverySentUnanswered : kDeliveryStopped));
    }
    void give_up(const DeliveryJob& job, std::string_view target) {
        {
            std::lock_guard lock(m);
            not_delivered.push_back(line_of(job, target));
        }
        report(job, target, DeliveryState::NotMade, std::string(kDeliveryStopped));
    }
    // One log entry for the deliveries given up since the last one. With
    // `abandon` the steps still outstanding (a worker that did not let go)
    // are named too, and nothing after is logged.
    void log_given_up(bool abandon = false) {
        std::vector<std::string> lines, sent;
        std::vector<Outstanding> left;
        {
            std::lock_guard lock(m);
            if (abandoned) return;
            lines.swap(not_delivered);
            sent.swap(sent_unanswered);
            if (abandon) {
                abandoned = true;
                for (auto& [ticket, o] : outstanding) {
                    lines.push_back(o.under_way ? o.line + " (under way, could not be cancelled)" : o.line);
                    left.push_back(std::move(o));
                }
                outstanding.clear();
            }
        }
        for (Outstanding& o : left)
            report(o.firing, o.log_id, std::move(o.channel), DeliveryState::NotMade, std::string(kDeliveryStopped));
        if (lines.empty() && sent.empty()) return;
        constexpr std::size_t kListed = 100;
        std::string text;
        const auto list = [&](const std::vector<std::string>& of) {
            for (std::size_t i = 0; i < of.size() && i < kListed; ++i) text += "\n  " + of[i];
            if (of.size() > kListed) text += fmt::format("\n  and {} more", of.size() - kListed);
        };
        if (!lines.empty()) {
            text = fmt::format("{} alert {} not made before delivery stopped:", lines.size(),
                               lines.size() == 1 ? "delivery was" : "deliveries were");
            list(lines);
        }
        if (!sent.empty()) {
            if (!text.empty()) text += '\n';
            text += fmt::format(
                "{} alert {} sent but not answered before delivery stopped; the host may have {}:", sent.size(),
                sent.size() == 1 ? "delivery was" : "deliveries were", sent.size() == 1 ? "it" : "them");
            list(sent);
        }
        base::write_log_line("ALERTS", text);
    }
};

namespace {

constexpr std::size_t kMaxJsonDepth = 127;

// Counts nesting while the parser reads; deeper than the limit stops it.
struct DepthCheck : nlohmann::json_sax<nlohmann::json> {
    std::size_t depth = 0;
    bool too_deep = false;
    bool open() {
        if (++depth > kMaxJsonDepth) too_deep = true;
        return !too_deep;
    }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override {
        --depth;
        return true;
    }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override {
        --depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

std::string_view trim_blank(std::string_view s) {
    const auto is_blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

std::string reply_error_text(const data::ReplyError& e) {
    switch (e.kind) {
        case data::ReplyError::Kind::HttpStatus:
            // Requests with headers of their own are never sent on to a redirect's target.
            if (e.status >= 300 && e.status < 400)
                return fmt::format("the server answered with status {} (a redirect, not followed)", e.status);
            return fmt::format("the server answered with status {}", e.status);
        case data::ReplyError::Kind::TimedOut:
            return e.text.empty() ? std::string("no answer within the time limit") : e.text;
        case data::ReplyError::Kind::NetworkFailed: return "couldn't connect";
        case data::ReplyError::Kind::OtherFailure: break;
    }
    return e.text.empty() ? std::string("the request failed") : e.text;
}

std::optional<std::string> read_secret(const DeliverySetup& setup, std::string_view entry) {
    return setup.secrets ? core::get_secret(*setup.secrets, entry) : core::get_secret(entry);
}

// What one step works with: the outside world, and the stop of the delivery
// it belongs to (none for a job delivered on its own).
struct StepEnv {
    const DeliverySetup& setup;
    DeliveryStop* stop = nullptr;
    bool stopped() const { return stop != nullptr && stop->stopped(); }
};

// How a network step ended: made (or failed with a note of its own), or
// not made because delivery stopped, before its request had all gone out or
// after (its host may have it).
enum class StepEnd : std::uint8_t { Handled, Cancelled, CancelledAfterSending };

// A 2xx status ends a request; everything else is a failure with its text.
// `sent` tells whether the whole request went out. A refusal is told by its
// status alone: what a server answers may quote what it was sent, a secret
// of the address or the token in part among it.
std::optional<std::string> post(const StepEnv& env, std::string url, std::string content_type, std::string body,
                                bool& sent) {
    const DeliverySetup& setup = env.setup;
    data::HttpRequest req;
    req.sent = &sent;
    req.method = "POST";
    req.url = std::move(url);
    req.headers.push_back("Content-Type: " + content_type);
    req.body = std::move(body);
    if (env.stop != nullptr) req.cancelled = [stop = env.stop] { return stop->stopped(); };
    req.timeout = kDeliveryRequestLimit;
    if (const auto limit = setup.http.config().request_timeout; limit.count() > 0 && limit < req.timeout)
        req.timeout = limit;
    auto reply = data::http_perform(setup.http, req);
    if (!reply) return reply_error_text(reply.error());
    if (reply->status < 200 || reply->status >= 300)
        return reply_error_text(data::ReplyError::http_status(reply->status));
    return std::nullopt;
}

// What a step tells of how it went; none for a job delivered on its own.
void tell(const StepEnv& env, const DeliveryJob& job, std::string_view channel, DeliveryState state,
          std::string words = {}) {
    if (env.stop != nullptr) env.stop->report(job, channel, state, std::move(words));
}

constexpr std::string_view kNotificationChannel = "desktop notification";
constexpr std::string_view kTelegramChannel = "telegram";

void notify_step(const DeliveryJob& job, const StepEnv& env) {
    const DeliverySetup& setup = env.setup;
    if (!job.notify || !setup.notify) return;
    platform::DesktopNotification n{std::string(kNotificationAppName), job.title, job.message, std::nullopt,
                                    std::string(platform::kDesktopEntryName)};
    if (job.sound) n.sound = std::string(kNotificationSound);
    if (setup.notify(n)) return tell(env, job, kNotificationChannel, DeliveryState::Delivered);
    n.identity.reset();  // once more under the service's default identity
    if (auto second = setup.notify(n); !second) {
        base::note_action("desktop notification failed: " + second.error());
        return tell(env, job, kNotificationChannel, DeliveryState::Refused, second.error());
    }
    tell(env, job, kNotificationChannel, DeliveryState::Delivered);
}

// The place a webhook delivery goes to, as notes and the log name it.
std::string webhook_target(std::string_view address) {
    const std::string host = base::url_host_port(address);
    return "webhook to " + (host.empty() ? std::string("webhook") : host);
}

std::string email_target(const EmailSettings& email) { return "email to " + email.host; }

StepEnd stopped_end(bool sent) { return sent ? StepEnd::CancelledAfterSending : StepEnd::Cancelled; }

// Each network step: how it ended; a failure other than the stop is noted here.
StepEnd webhook_step(const DeliveryJob& job, const StepEnv& env) {
    const std::string_view address = trim_blank(job.webhook);
    if (address.empty()) return StepEnd::Handled;
    const std::string target = webhook_target(address);
    // Rows brought in by an import never passed the dialog's test: the same
    // rule holds here before anything leaves the machine.
    if (auto problem = webhook_address_problem(address)) {
        const std::string text = mask_secret(*problem, address);
        base::note_action(fmt::format("{} failed: {}", target, text));
        tell(env, job, target, DeliveryState::NotMade, text);
        return StepEnd::Handled;
    }
    bool sent = false;
    auto failed = post(env, std::string(address), std::string(webhook_content_type(job.message)), job.message, sent);
    if (!failed) {
        tell(env, job, target, DeliveryState::Delivered);
        return StepEnd::Handled;
    }
    if (env.stopped()) return stopped_end(sent);
    // The client's text can carry the whole address, and its path is often the secret.
    std::string text = mask_secret(std::move(*failed), address);
    if (const std::string_view path = base::url_after_authority(address); path.size() > 1)
        text = mask_secret(std::move(text), path);
    base::note_action(fmt::format("{} failed: {}", target, text));
    tell(env, job, target, DeliveryState::Refused, std::move(text));
    return StepEnd::Handled;
}

StepEnd telegram_step(const DeliveryJob& job, const StepEnv& env) {
    if (!job.telegram_chat_id) return StepEnd::Handled;
    const DeliverySetup& setup = env.setup;
    const auto token = read_secret(setup, core::secret_entry::telegram_bot_token);
    if (!token) {
        base::note_action("telegram: no bot token in the keychain");
        tell(env, job, kTelegramChannel, DeliveryState::NotMade, "no bot token in the keychain");
        return StepEnd::Handled;
    }
    const std::string url = setup.telegram_base + "/bot" + *token + "/sendMessage";
    const std::string body =
        "chat_id=" + form_encode(*job.telegram_chat_id) + "&text=" + form_encode(job.title + "\n" + job.message);
    bool sent = false;
    auto failed = post(env, url, "application/x-www-form-urlencoded", body, sent);
    if (!failed) {
        tell(env, job, kTelegramChannel, DeliveryState::Delivered);
        return StepEnd::Handled;
    }
    if (env.stopped()) return stopped_end(sent);
    std::string text = mask_secret(std::move(*failed), *token);
    base::note_action("telegram failed: " + text);
    tell(env, job, kTelegramChannel, DeliveryState::Refused, std::move(text));
    return StepEnd::Handled;
}

StepEnd email_step(const DeliveryJob& job, const StepEnv& env) {
    if (!job.email) return StepEnd::Handled;
    const DeliverySetup& setup = env.setup;
    const auto password = read_secret(setup, core::secret_entry::email_smtp_password);
    if (!password) {
        base::note_action("email: no password in the keychain");
        tell(env, job, email_target(*job.email), DeliveryState::NotMade, "no password in the keychain");
        return StepEnd::Handled;
    }
    bool message_sent = false;
    SmtpOptions options;
    if (env.stop != nullptr) options.cancelled = [stop = env.stop] { return stop->stopped(); };
    options.message_sent = &message_sent;
    auto sent = setup.send_email ? setup.send_email(*job.email, *password, job.title, job.message)
                                 : send_alert_email(*job.email, *password, job.title, job.message, options);
    if (sent) {
        tell(env, job, email_target(*job.email), DeliveryState::Delivered);
        return StepEnd::Handled;
    }
    if (env.stopped()) return stopped_end(message_sent);
    std::string text = mask_secret(std::move(sent.error()), *password);
    base::note_action(fmt::format("{} failed: {}", email_target(*job.email), text));
    tell(env, job, email_target(*job.email), DeliveryState::Refused, std::move(text));
    return StepEnd::Handled;
}

}  // namespace

std::string_view webhook_content_type(std::string_view message) {
    DepthCheck check;
    const bool one_value =
        nlohmann::json::sax_parse(message.begin(), message.end(), &check, nlohmann::json::input_format_t::json, true);
    return one_value && !check.too_deep ? "application/json" : "text/plain; charset=utf-8";
}

std::optional<std::string> webhook_address_problem(std::string_view address) {
    const std::string_view a = trim_blank(address);
    if (a.empty() || (starts_with_nocase(a, "https://") && a.size() > 8)) return std::nullopt;
    return std::string("The webhook URL should start with https://");
}

std::string mask_secret(std::string text, std::string_view secret) {
    if (secret.empty()) return text;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kSecretMask.size()))
        text.replace(at, secret.size(), kSecretMask);
    return text;
}

std::string form_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '!' || c == '(' || c == ')' || c == '*' || c == '-' || c == '.' || c == '_' ||
            c == '~')
            out += char(c);
        else if (c == ' ') out += '+';
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::vector<DeliveryOutcome> delivery_channels(const DeliveryJob& job) {
    std::vector<DeliveryOutcome> out;
    const std::string_view address = trim_blank(job.webhook);
    if (job.notify) out.push_back({std::string(kNotificationChannel)});
    if (!address.empty()) out.push_back({webhook_target(address)});
    if (job.telegram_chat_id) out.push_back({std::string(kTelegramChannel)});
    if (job.email) out.push_back({email_target(*job.email)});
    return out;
}

namespace {

enum class NetStep : std::uint8_t { Notify, Webhook, Telegram, Email };

struct TargetJob {
    std::shared_ptr<const DeliveryJob> job;
    NetStep step = NetStep::Webhook;
    std::uint64_t ticket = 0;  // in the stop's list of what is outstanding
};

// One worker and one bounded queue per place a delivery goes to (the
// notification service, a webhook host, Telegram, an SMTP server): a place
// that never answers holds back only its own deliveries, and its backlog
// cannot grow without end.
class Targets {
public:
    Targets(const DeliverySetup& setup, DeliveryStop& stop) : setup_(setup), stop_(stop) {}
    Targets(const Targets&) = delete;
    Targets& operator=(const Targets&) = delete;
    // The queues close; each worker finishes what it holds before it is joined.
    ~Targets() {
        for (auto& [key, lane] : lanes_) lane.tx = {};
        lanes_.clear();
    }

    void send(const std::string& key, const std::string& name, const std::shared_ptr<const DeliveryJob>& job,
              NetStep step) {
        auto it = lanes_.find(key);
        if (it == lanes_.end()) {
            // The last worker is shared by every further place.
            const std::string lane_key = lanes_.size() + 1 >= kDeliveryTargets ? std::string() : key;
            it = lanes_.find(lane_key);
            if (it == lanes_.end()) it = start(lane_key);
        }
        const std::uint64_t ticket = stop_.queued(*job, name);
        if (!it->second.tx.send(TargetJob{.job = job, .step = step, .ticket = ticket})) {
            stop_.done(ticket);
            const std::string why = fmt::format("{} deliveries are already waiting", kDeliveryQueuePerTarget);
            base::note_action(fmt::format("{} dropped an alert: {}", name, why));
            stop_.report(*job, name, DeliveryState::NotMade, why);
        }
    }

private:
    struct Lane {
        base::Sender<TargetJob> tx;
        base::NamedThread thread;
    };

    std::map<std::string, Lane>::iterator start(const std::string& key) {
        auto [tx, rx] = base::make_channel<TargetJob>(kDeliveryQueuePerTarget);
        const StepEnv env{setup_, &stop_};
        Lane lane{.tx = std::move(tx), .thread = base::NamedThread("alert-target", [rx = std::move(rx), env]() mutable {
                                           while (auto t = rx.recv()) {
                                               // Given up: what is still queued here is named, not sent.
                                               if (env.stopped()) {
                                                   env.stop->give_up(t->ticket);
                                                   continue;
                                               }
                                               env.stop->started(t->ticket);
                                               StepEnd end = StepEnd::Handled;
                                               switch (t->step) {
                                                   case NetStep::Notify: notify_step(*t->job, env); break;
                                                   case NetStep::Webhook: end = webhook_step(*t->job, env); break;
                                                   case NetStep::Telegram: end = telegram_step(*t->job, env); break;
                                                   case NetStep::Email: end = email_step(*t->job, env); break;
                                               }
                                               if (end == StepEnd::Handled) env.stop->done(t->ticket);
                                               else env.stop->give_up(t->ticket, end == StepEnd::CancelledAfterSending);
                                           }
                                       })};
        return lanes_.insert_or_assign(key, std::move(lane)).first;
    }

    const DeliverySetup& setup_;
    DeliveryStop& stop_;
    std::map<std::string, Lane> lanes_;
};

}  // namespace

namespace {

void notify_all(base::Receiver<DeliveryJob>& jobs, const DeliverySetup& setup, DeliveryStop& stop) {
    Targets targets(setup, stop);
    while (auto received = jobs.recv()) {
        auto job = std::make_shared<const DeliveryJob>(std::move(*received));
        const std::string_view address = trim_blank(job->webhook);
        if (job->notify && !setup.notify)
            stop.report(*job, kNotificationChannel, DeliveryState::NotMade, std::string(kNoNotificationService));
        if (stop.stopped()) {
            if (job->notify && setup.notify) stop.give_up(*job, kNotificationChannel);
            if (!address.empty()) stop.give_up(*job, webhook_target(address));
            if (job->telegram_chat_id) stop.give_up(*job, kTelegramChannel);
            if (job->email) stop.give_up(*job, email_target(*job->email));
            continue;
        }
        // The notification never waits behind the network, nor the network behind a notification service that hangs.
        if (job->notify && setup.notify)
            targets.send("notification", std::string(kNotificationChannel), job, NetStep::Notify);
        if (!address.empty())
            targets.send("webhook " + base::url_host_port(address), webhook_target(address), job, NetStep::Webhook);
        if (job->telegram_chat_id) targets.send("telegram", std::string(kTelegramChannel), job, NetStep::Telegram);
        if (job->email) targets.send("email " + job->email->host, email_target(*job->email), job, NetStep::Email);
    }
}

}  // namespace

void alert_notifier(base::Receiver<DeliveryJob> jobs, const DeliverySetup& setup) {
    DeliveryStop never;
    notify_all(jobs, setup, never);
}

DeliverySetup system_delivery_setup() {
    DeliverySetup setup;
    setup.notify = [](const platform::DesktopNotification& n) { return platform::show_notification(n); };
    data::HttpAgentConfig config;
    config.request_timeout = kDeliveryRequestLimit;
    config.connect_timeout = kDeliveryRequestLimit;
    setup.http = data::HttpAgent(std::move(config));
    return setup;
}

void start_alert_delivery(AlertRuntime& rt, DeliverySetup setup) {
    auto [tx, rx] = base::make_channel<DeliveryJob>();
    auto [done_tx, done_rx] = base::make_channel<bool>();
    auto [reports_tx, reports_rx] = base::make_channel<DeliveryReport>();
    auto stop = std::make_shared<DeliveryStop>();
    stop->reports = std::move(reports_tx);
    stop->told = setup.told;
    rt.delivery_reports = std::move(reports_rx);
    rt.notifier = std::move(tx);
    rt.delivery.done = std::move(done_rx);
    rt.delivery.stop = stop;
    rt.delivery.thread = base::NamedThread(
        "alert-delivery", [jobs = std::move(rx), setup = std::move(setup), done = std::move(done_tx), stop]() mutable {
            notify_all(jobs, setup, *stop);
            // Every place has let go here: the list of what was given up is whole.
            stop->log_given_up();
            done.send(true);
        });
}

bool finish_delivery(AlertRuntime& rt, std::chrono::milliseconds limit, std::chrono::milliseconds cancel_wait) {
    rt.notifier.reset();
    DeliveryThread& d = rt.delivery;
    if (!d.thread.joinable()) return true;
    // A worker that died drops its end of the channel, which also ends a wait.
    const auto ended_within = [&](std::chrono::milliseconds wait) {
        std::optional<bool> got;
        return !d.done || d.done->recv_for(wait, got) != base::RecvStatus::Timeout;
    };
    if (ended_within(limit)) {
        d.thread.join();
        return true;
    }
    if (d.stop) d.stop->stopping.store(true, std::memory_order_release);
    // The requests under way ask their cancel tests now rather than at their next look.
    data::wake_transfers();
    if (ended_within(cancel_wait)) {
        d.thread.join();
        return false;
    }
    // A step that cannot be cancelled (a notification service that hangs)
    // still holds the worker: what was given up so far is logged now, with
    // that step and whatever waits behind it.
    if (d.stop) d.stop->log_given_up(true);
    d.thread.detach();
    return false;
}

}  // namespace orv::engine
