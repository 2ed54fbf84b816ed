#include "data/logos/logo_workers.hpp"
#include "base/thread.hpp"
#include "base/regular_file.hpp"

#include "data/http.hpp"
#include "data/logos/logo_cache.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace orv::data {

// One queue several threads take from; each job goes to exactly one of them.
// Outside the anonymous namespace: LogoWorkers::Shared, which has linkage, holds two.
class LogoJobQueue {
public:
    bool push(LogoJob job) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return false;
            jobs_.push_back(std::move(job));
        }
        ready_.notify_one();
        return true;
    }
    std::optional<LogoJob> pop() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
        if (jobs_.empty()) return std::nullopt;
        LogoJob job = std::move(jobs_.front());
        jobs_.pop_front();
        return job;
    }
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<LogoJob> jobs_;
    bool closed_ = false;
};

namespace {

HttpAgent logo_http_agent() {
    HttpAgentConfig config;
    config.request_timeout = std::chrono::milliseconds(5'000);
    config.connect_timeout = std::chrono::milliseconds(0);
    config.max_body_bytes = 8u << 20;
    return HttpAgent(config);
}

void name_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace

struct LogoWorkers::Shared {
    LogoWorkerConfig config;
    LogoJobQueue jobs, net_jobs;
    HttpAgent agent = logo_http_agent();
    CdnUnavailable cdn_unavailable{};
    LogoCatalogue catalogue;

    const base::Clock& clock() const { return config.clock ? *config.clock : base::system_clock(); }
    std::optional<LogoRaster> render(std::string_view document) const {
        if (document.empty() || !config.render) return std::nullopt;
        return config.render(document);
    }
};

std::optional<std::string> builtin_logo_document(
    const std::function<std::optional<std::string>(std::string_view)>& builtin, std::string_view key) {
    if (!builtin) return std::nullopt;
    if (auto doc = builtin(key)) return doc;
    // A BSE listing shows the NSE logo of the same company.
    if (key.starts_with("co-bse-")) return builtin("co-nse-" + std::string(key.substr(7)));
    return std::nullopt;
}

namespace {

void logos_thread_loop(std::shared_ptr<LogoWorkers::Shared> s) {
    name_thread("logos");
    while (std::optional<LogoJob> job = s->jobs.pop()) {
        // The key names a file: one that could reach outside the logo folder is never used.
        if (!valid_logo_key(job->key)) {
            s->config.deliver(std::move(job->key), std::nullopt);
            continue;
        }
        std::optional<std::string> document = builtin_logo_document(s->config.builtin, job->key);
        if (!document) {
            CachedLogo cached = read_cached_logo(s->config.folder, job->key, s->clock());
            if (cached.kind == CachedLogo::Kind::NoLogo) document = std::string();
            else if (cached.kind == CachedLogo::Kind::Document) document = std::move(cached.document);
        }
        if (document) {
            std::optional<LogoRaster> picture = s->render(*document);
            s->config.deliver(std::move(job->key), std::move(picture));
        } else if (s->config.demo) {
            s->config.deliver(std::move(job->key), std::nullopt);
        } else if (!s->net_jobs.push(std::move(*job))) {
            break;
        }
    }
    s->net_jobs.close();
}

void logos_net_thread_loop(std::shared_ptr<LogoWorkers::Shared> s) {
    name_thread("logos-net");
    while (std::optional<LogoJob> job = s->net_jobs.pop()) {
        LogoNet net{s->agent, s->config.hosts, s->cdn_unavailable, s->catalogue, s->config.folder};
        const LogoOutcome outcome = resolve_logo_document(job->symbol, net);
        std::optional<LogoRaster> picture;
        if (!outcome) {
            write_cached_logo(s->config.folder, job->key, "");
        } else if (!outcome->empty()) {
            write_cached_logo(s->config.folder, job->key, *outcome);
            picture = s->render(*outcome);
        }
        s->config.deliver(std::move(job->key), std::move(picture));
    }
}

}  // namespace

LogoWorkers::LogoWorkers(LogoWorkerConfig config) : shared_(std::make_shared<Shared>()) {
    shared_->config = std::move(config);
    // logos/ is the program's own in the workspace: made from it, never through a link.
    (void)base::make_own_folder(logo_folder_root(shared_->config.folder), shared_->config.folder);
    // A thread that cannot start is skipped: its queue is served by the others, or not at all.
    // Named and detached like every worker, so the window's exit waits for them and names any still running.
    try {
        base::NamedThread("logos", [s = shared_] { logos_thread_loop(s); }).detach();
    } catch (const std::system_error&) {}
    if (shared_->config.demo) return;
    for (int i = 0; i < 4; ++i) {
        try {
            base::NamedThread("logos-net-" + std::to_string(i), [s = shared_] { logos_net_thread_loop(s); }).detach();
        } catch (const std::system_error&) {}
    }
}

LogoWorkers::~LogoWorkers() { shared_->jobs.close(); }

bool LogoWorkers::submit(LogoJob job) { return shared_->jobs.push(std::move(job)); }

}  // namespace orv::data
