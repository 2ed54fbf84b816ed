#include "engine/alerts/alert_delivery.hpp"

#include "base/diag.hpp"
#include "base/thread.hpp"
#include "core/secrets.hpp"
#include "platform/notify.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

namespace orv::engine {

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
    const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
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

// A 2xx status ends a request; everything else is a failure with its text.
std::optional<std::string> post(const DeliverySetup& setup, std::string url, std::string content_type, std::string body) {
    data::HttpRequest req;
    req.method = "POST";
    req.url = std::move(url);
    req.headers.push_back("Content-Type: " + content_type);
    req.body = std::move(body);
    req.timeout = kDeliveryRequestLimit;
    if (const auto limit = setup.http.config().request_timeout; limit.count() > 0 && limit < req.timeout)
        req.timeout = limit;
    auto reply = data::http_perform(setup.http, req);
    if (!reply) return reply_error_text(reply.error());
    if (reply->status < 200 || reply->status >= 300)
        return reply_error_text(data::ReplyError::http_status(reply->status));
    return std::nullopt;
}

void notify_step(const DeliveryJob& job, const DeliverySetup& setup) {
    if (!job.notify || !setup.notify) return;
    platform::DesktopNotification n{std::string(kNotificationAppName), job.title, job.message, std::nullopt,
                                    std::string(platform::kDesktopEntryName)};
    if (job.sound) n.sound = std::string(kNotificationSound);
    if (setup.notify(n)) return;
    n.identity.reset();  // once more under the service's default identity
    if (auto second = setup.notify(n); !second) base::note_action("desktop notification failed: " + second.error());
}

void webhook_step(const DeliveryJob& job, const DeliverySetup& setup) {
    const std::string_view address = trim_blank(job.webhook);
    if (address.empty()) return;
    const std::string host = webhook_host(address);
    const std::string named = host.empty() ? std::string("webhook") : host;
    // Rows brought in by an import never passed the dialog's test: the same
    // rule holds here before anything leaves the machine.
    if (auto problem = webhook_address_problem(address)) {
        base::note_action(fmt::format("webhook to {} failed: {}", named, mask_secret(*problem, address)));
        return;
    }
    auto failed = post(setup, std::string(address), std::string(webhook_content_type(job.message)), job.message);
    if (!failed) return;
    // The client's text can carry the whole address, and its path is often the secret.
    std::string text = mask_secret(std::move(*failed), address);
    const std::size_t scheme = address.find("://");
    const std::size_t path = address.find_first_of("/?#", scheme == std::string_view::npos ? 0 : scheme + 3);
    if (path != std::string_view::npos && address.size() - path > 1) text = mask_secret(std::move(text), address.substr(path));
    base::note_action(fmt::format("webhook to {} failed: {}", named, text));
}

void telegram_step(const DeliveryJob& job, const DeliverySetup& setup) {
    if (!job.telegram_chat_id) return;
    const auto token = read_secret(setup, core::secret_entry::telegram_bot_token);
    if (!token) {
        base::note_action("telegram: no bot token in the keychain");
        return;
    }
    const std::string url = setup.telegram_base + "/bot" + *token + "/sendMessage";
    const std::string body =
        "chat_id=" + form_encode(*job.telegram_chat_id) + "&text=" + form_encode(job.title + "\n" + job.message);
    if (auto failed = post(setup, url, "application/x-www-form-urlencoded", body))
        base::note_action("telegram failed: " + mask_secret(std::move(*failed), *token));
}

void email_step(const DeliveryJob& job, const DeliverySetup& setup) {
    if (!job.email) return;
    const auto password = read_secret(setup, core::secret_entry::email_smtp_password);
    if (!password) {
        base::note_action("email: no password in the keychain");
        return;
    }
    auto sent = setup.send_email ? setup.send_email(*job.email, *password, job.title, job.message)
                                 : send_alert_email(*job.email, *password, job.title, job.message);
    if (!sent)
        base::note_action(
            fmt::format("email to {} failed: {}", job.email->host, mask_secret(std::move(sent.error()), *password)));
}

}  // namespace

std::string_view webhook_content_type(std::string_view message) {
    DepthCheck check;
    const bool one_value = nlohmann::json::sax_parse(message.begin(), message.end(), &check,
                                                     nlohmann::json::input_format_t::json, true);
    return one_value && !check.too_deep ? "application/json" : "text/plain; charset=utf-8";
}

std::optional<std::string> webhook_address_problem(std::string_view address) {
    const std::string_view a = trim_blank(address);
    if (a.empty() || (starts_with_nocase(a, "https://") && a.size() > 8)) return std::nullopt;
    return std::string("The webhook URL should start with https://");
}

std::string webhook_host(std::string_view address) {
    std::string_view a = trim_blank(address);
    if (auto scheme = a.find("://"); scheme != std::string_view::npos) a.remove_prefix(scheme + 3);
    a = a.substr(0, a.find_first_of("/?#"));
    if (auto at = a.rfind('@'); at != std::string_view::npos) a.remove_prefix(at + 1);
    return std::string(a);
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
        else if (c == ' ')
            out += '+';
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

void deliver_alert(const DeliveryJob& job, const DeliverySetup& setup) {
    notify_step(job, setup);
    webhook_step(job, setup);
    telegram_step(job, setup);
    email_step(job, setup);
}

namespace {

enum class NetStep : std::uint8_t { Webhook, Telegram, Email };

struct TargetJob {
    std::shared_ptr<const DeliveryJob> job;
    NetStep step = NetStep::Webhook;
};

// One worker and one bounded queue per place a delivery goes to (a webhook
// host, Telegram, an SMTP server): a host that never answers holds back only
// its own deliveries, and its backlog cannot grow without end.
class Targets {
public:
    explicit Targets(const DeliverySetup& setup) : setup_(setup) {}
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
        if (!it->second.tx.send(TargetJob{.job = job, .step = step}))
            base::note_action(fmt::format("{} dropped an alert: {} deliveries are already waiting", name,
                                          kDeliveryQueuePerTarget));
    }

private:
    struct Lane {
        base::Sender<TargetJob> tx;
        base::NamedThread thread;
    };

    std::map<std::string, Lane>::iterator start(const std::string& key) {
        auto [tx, rx] = base::make_channel<TargetJob>(kDeliveryQueuePerTarget);
        const DeliverySetup* setup = &setup_;
        Lane lane{.tx = std::move(tx), .thread = base::NamedThread("alert-target", [rx = std::move(rx), setup]() mutable {
                      while (auto t = rx.recv()) {
                          switch (t->step) {
                              case NetStep::Webhook: webhook_step(*t->job, *setup); break;
                              case NetStep::Telegram: telegram_step(*t->job, *setup); break;
                              case NetStep::Email: email_step(*t->job, *setup); break;
                          }
                      }
                  })};
        return lanes_.insert_or_assign(key, std::move(lane)).first;
    }

    const DeliverySetup& setup_;
    std::map<std::string, Lane> lanes_;
};

}  // namespace

void alert_notifier(base::Receiver<DeliveryJob> jobs, const DeliverySetup& setup) {
    Targets targets(setup);
    while (auto received = jobs.recv()) {
        // The notification is local: it never waits behind the network.
        notify_step(*received, setup);
        auto job = std::make_shared<const DeliveryJob>(std::move(*received));
        if (const std::string_view address = trim_blank(job->webhook); !address.empty()) {
            const std::string host = webhook_host(address);
            targets.send("webhook " + host, "webhook to " + (host.empty() ? std::string("webhook") : host), job,
                         NetStep::Webhook);
        }
        if (job->telegram_chat_id) targets.send("telegram", "telegram", job, NetStep::Telegram);
        if (job->email) targets.send("email " + job->email->host, "email to " + job->email->host, job, NetStep::Email);
    }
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
    rt.notifier = std::move(tx);
    rt.delivery.done = std::move(done_rx);
    rt.delivery.thread = base::NamedThread(
        "alert-delivery", [jobs = std::move(rx), setup = std::move(setup), done = std::move(done_tx)]() mutable {
            alert_notifier(std::move(jobs), setup);
            done.send(true);
        });
}

bool finish_delivery(AlertRuntime& rt, std::chrono::milliseconds limit) {
    rt.notifier.reset();
    if (!rt.delivery.thread.joinable()) return true;
    std::optional<bool> got;
    // A worker that died drops its end of the channel, which also ends the wait.
    if (rt.delivery.done && rt.delivery.done->recv_for(limit, got) == base::RecvStatus::Timeout) return false;
    rt.delivery.thread.join();
    return true;
}

}  // namespace orv::engine
