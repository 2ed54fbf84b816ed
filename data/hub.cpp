/*
 * Runs the data hub on one thread that takes requests off a channel in order and passes each to a
 * long-lived chart session, a queue served by worker threads, or a thread started for that job.
 * Results do not come back through the hub: the threads get their own copy of the event sink and
 * answer through it, carrying ids that tie an answer to its request. Chart sessions, their specs,
 * credentials and the quote watch belong to the hub thread and are held without a lock. The loop
 * ends when the request channel gives nothing more, and the sessions and queues are then shut
 * down.
 */
#include "data/hub.hpp"

#include "base/thread.hpp"
#include "core/symbol_text.hpp"
#include "data/builder.hpp"
#include "data/chart_session.hpp"
#include "data/expr_source.hpp"
#include "data/history.hpp"
#include "data/http.hpp"
#include "data/lot_size.hpp"
#include "data/overview/job_slots.hpp"
#include "data/overview/movers.hpp"
#include "data/overview/news.hpp"
#include "data/overview/overview_job.hpp"
#include "data/provider_secrets.hpp"
#include "data/search_server.hpp"
#include "data/tastytrade/charts.hpp"
#include "data/tastytrade/quotes.hpp"
#include "data/watch_quotes.hpp"
#include "data/watch_quotes_batch.hpp"
#include "data/overview/day_prices.hpp"
#include "data/providers/crypto/depth.hpp"
#include "data/providers/crypto/funding.hpp"
#include "data/providers/fundamentals.hpp"

namespace orv::data {

namespace {

// One LoadHistory request as it waits for a worker. The symbol id, timeframe and request_id are
// copied into the answer, because four workers can finish in a different order from the one they
// started in.
struct HistoryJob {
    core::Symbol symbol;
    core::Timeframe timeframe;
    std::uint64_t request_id = 0;
    std::uint64_t count = 0;
};

// Requests whose providers are not part of this build get a plain answer so
// the asking panel never waits for ever.
constexpr const char* kNotAvailable = "This data isn't available in this version.";
constexpr const char* kNoWorker = "Couldn't start a worker for this request; try again.";

// Runs a one-off request on its own thread; when no thread can be started the
// request is answered with `refused()` at once, so its asker never waits for a
// reply that cannot come.
template <class Job, class Refused>
void run_detached(const char* name, Job&& job, Refused&& refused) {
    // The job may already have been moved from when the thread fails to start, so `refused` must
    // not read anything the job captured. It runs before this function returns, which is why
    // callers may let it capture by reference.
    try {
        base::NamedThread t(name, std::forward<Job>(job));
        t.detach();
    } catch (const std::system_error&) {
        refused();
    }
}

// Lives on the stack of run_hub_loop while the threads it starts are detached and may outlast it.
// Their jobs therefore capture copies of the sink, folder and flags, never `this`; a new job must
// do the same.
class Hub {
public:
    Hub(std::filesystem::path folder, bool demo, HubEventSink sink, const base::Clock* clock, SourceFactory sources)
        : ctx_{demo, std::move(sink), std::move(folder), clock, std::move(sources)} {}

    // Takes the receiver over: the first pass moves it into shared storage, so the caller's object
    // is spent afterwards. An empty source factory is replaced by data_source_for before the
    // workers copy it.
    void start_workers(base::Receiver<HistoryJob>& history_rx) {
        const SourceFactory sources = ctx_.sources ? ctx_.sources : SourceFactory(data_source_for);
        for (int i = 0; i < 4; ++i) {
            try {
                base::NamedThread t(
                    "data-fetch-" + std::to_string(i),
                    [rx = history_rx_shared(history_rx), folder = ctx_.cache_folder, demo = ctx_.demo, sink = ctx_.sink,
                     sources]() mutable { history_worker_loop_shared(*rx, folder, demo, sink, sources); });
                t.detach();
            } catch (const std::system_error&) {
                // A worker that can't start is skipped; the others share the queue.
            }
        }
    }

    void set_history(base::Sender<HistoryJob> tx) { history_ = std::move(tx); }

    void start_search() {
        auto [tx, rx] = base::make_channel<SearchRequest>();
        try {
            base::NamedThread t("data-search",
                                [rx = std::move(rx), folder = ctx_.cache_folder, demo = ctx_.demo,
                                 sink = ctx_.sink]() mutable { search_server(folder, demo, std::move(rx), sink); });
            t.detach();
            // The sender is stored only once the thread runs. If the start fails, `search_` stays
            // a default sender, and the handler for SearchSymbols answers by itself when the send
            // is refused.
            search_ = std::move(tx);
        } catch (const std::system_error&) {
            // Without the server every search is answered at once with nothing,
            // and the hub goes on serving charts.
        }
    }

    void start_fundamentals() {
        auto [tx, rx] = base::make_channel<FundamentalsRequest>();
        try {
            base::NamedThread t("data-fundamentals",
                                [rx = std::move(rx), sink = ctx_.sink, demo = ctx_.demo]() mutable {
                                    fundamentals_job(std::move(rx), std::move(sink), demo);
                                });
            t.detach();
            // Kept only after a successful start, as with the search server, so that a refused
            // send in LoadFundamentals leads to an immediate answer.
            fundamentals_ = std::move(tx);
        } catch (const std::system_error&) {
            // Without the worker, requests are answered at once with the reason.
        }
    }

    // Overload resolution picks the `on` for the request's type, so a type added to the HubRequest
    // variant needs its own overload before this compiles.
    void handle(HubRequest&& request) {
        std::visit([this](auto&& r) { on(std::move(r)); }, std::move(request));
    }

    void shutdown() {
        // Replacing the three senders gives up the hub's ends of the queues. A history worker
        // leaves its loop when `recv` yields no job, and it finishes the load it is in before it
        // looks again.
        history_ = {};
        search_ = {};
        fundamentals_ = {};
        if (watch_.running) {
            watch_.running->gate->close();
            watch_.running->control.send(SessionControl{SessionControl::Kind::Stop, 0});
            watch_.running.reset();
        }
        specs_.clear();
        // Dropping a session's handle alone leaves its thread streaming for
        // ever: each is told to stop.
        while (!sessions_.empty()) stop_session(sessions_.begin()->first);
    }

private:
    // The four workers share one receiving end.
    struct SharedRx {
        std::mutex m;
        base::Receiver<HistoryJob> rx;
    };
    std::shared_ptr<SharedRx> shared_rx_;
    // Moves the receiver on the first call only; later calls ignore `rx` and return the same
    // object. Each worker holds a shared_ptr to it, so the queue stays valid after the hub is
    // gone.
    std::shared_ptr<SharedRx> history_rx_shared(base::Receiver<HistoryJob>& rx) {
        if (!shared_rx_) {
            shared_rx_ = std::make_shared<SharedRx>();
            shared_rx_->rx = std::move(rx);
        }
        return shared_rx_;
    }
    static void history_worker_loop_shared(SharedRx& shared, const std::filesystem::path& folder, bool demo,
                                           const HubEventSink& sink, const SourceFactory& sources) {
        for (;;) {
            std::optional<HistoryJob> job;
            {
                // The lock is held while waiting in `recv`, so one idle worker waits on the queue
                // and the others on the mutex. It is released before load_history, which lets up
                // to four loads run side by side; holding it longer would make them run one after
                // another.
                std::lock_guard lock(shared.m);
                job = shared.rx.recv();
            }
            if (!job) return;
            // Each job gives one History event, with either bars or an error text, and the
            // identifying fields are filled in for both.
            ev::History e;
            auto r = load_history(folder, demo, job->symbol, job->timeframe, job->count, sources);
            if (r) e.bars = std::move(*r);
            else e.error = fetch_error_text(r.error());
            e.symbol_id = job->symbol.id;
            e.timeframe = job->timeframe;
            e.request_id = job->request_id;
            emit_hub_event(sink, std::move(e));
        }
    }

    // An unknown id is ignored, so callers need not check first. Only the running session goes;
    // its entry in `specs_` stays, which lets SetCredentials loop over `specs_` while it stops and
    // starts sessions.
    void stop_session(std::uint64_t id) {
        auto it = sessions_.find(id);
        if (it == sessions_.end()) return;
        it->second.gate->close();
        it->second.control.send(SessionControl{SessionControl::Kind::Stop, 0});
        sessions_.erase(it);
    }

    TastytradeInfo tastytrade_info() const {
        if (!creds_.tastytrade) return {};
        TastytradeInfo info{true, creds_.tastytrade->sandbox, {}};
        // The factory owns shares of the client, the connection count and the stream handle, so a
        // source made from it keeps working with that set even after rebuild_tastytrade has
        // replaced the hub's own. Every source made from one client counts against the same
        // connection count.
        if (tastytrade_client_)
            info.make_source = [client = tastytrade_client_, count = tastytrade_count_, stream = tastytrade_stream_,
                                sandbox = creds_.tastytrade->sandbox](bool extended_hours) -> SourcePtr {
                auto ctx = std::make_shared<tastytrade::TastytradeChartContext>();
                ctx->client = client;
                ctx->count = count;
                ctx->stream = stream;
                ctx->sandbox = sandbox;
                ctx->extended_hours = extended_hours;
                return std::make_shared<tastytrade::TastytradeSource>(std::move(ctx));
            };
        return info;
    }

    void start_session(std::uint64_t id, const ChartSpec& spec) {
        // The old session is stopped only once the new one exists, so a failed spawn leaves it as
        // it was. It must be gone before `emplace`, which would otherwise keep the old handle and
        // drop the new one.
        if (auto h = spawn_chart_session(ctx_, id, spec, tastytrade_info())) {
            stop_session(id);
            sessions_.emplace(id, std::move(*h));
        }
    }

    void on(req::OpenChart&& r) {
        // Stops a session already open under this id before anything else, so the old chart does
        // not go on streaming even if the new one fails to start.
        stop_session(r.session_id);
        if (wants_lot_size(r.symbol, ctx_.demo)) {
            // The lot size only refines the chart's symbol; without it the default stays.
            run_detached(
                "data-lot",
                [sink = ctx_.sink, ticker = std::string(core::symbol_ticker(r.symbol.id)), id = r.session_id] {
                    lot_size_job(sink, ticker, id);
                },
                [] {});
        }
        ChartSpec spec{r.symbol, r.timeframe, r.extended_hours, r.live_allowed};
        start_session(r.session_id, spec);
        // Recorded whether or not a session started, so a later change of credentials can still
        // start one for this chart. It comes last because the spec is moved from here.
        specs_[r.session_id] = std::move(spec);
    }
    void on(req::LoadMoreHistory&& r) {
        // Without a session the request is dropped silently, unlike LoadOlderBars below, which
        // always answers when it cannot be delivered.
        if (auto it = sessions_.find(r.session_id); it != sessions_.end())
            it->second.control.send(SessionControl{SessionControl::Kind::More, 0});
    }
    void on(req::LoadOlderBars&& r) {
        auto it = sessions_.find(r.session_id);
        // A missing session and one that no longer accepts messages are treated alike: the asker
        // gets OlderBarsDone with its own `before_ms` and can stop waiting.
        if (it == sessions_.end() || !it->second.control.send(SessionControl{SessionControl::Kind::Older, r.before_ms}))
            emit_hub_event(ctx_.sink, ev::OlderBarsDone{std::string("The chart's data session closed."), r.session_id,
                                                        r.before_ms});
    }
    void on(req::CloseChart&& r) {
        stop_session(r.session_id);
        specs_.erase(r.session_id);
    }
    void on(req::WatchQuotes&& r) {
        watch_.symbols = std::move(r.symbols);
        watch_.watchlist_count = r.watchlist_count;
        // The last argument is false here and true in SetCredentials, where the symbols are the
        // same as before and only the feed behind them has changed.
        spawn_quote_watch(watch_, ctx_.demo, ctx_.sink, tastytrade_feed(), false);
    }
    void on(req::FocusQuotes&& r) { set_quote_focus(watch_, std::move(r.symbol_ids)); }
    // The tastytrade watchlist feed, when the hub has a tastytrade client.
    const TastytradeQuoteFeed* tastytrade_feed() const { return tastytrade_feed_ ? &*tastytrade_feed_ : nullptr; }
    // A new client and connection count for changed tastytrade credentials; none without them.
    void rebuild_tastytrade() {
        // Everything is cleared before the early return, so removing the credentials leaves no
        // client behind. The four members are thus either all set or all empty.
        tastytrade_feed_.reset();
        tastytrade_client_.reset();
        tastytrade_count_.reset();
        tastytrade_stream_.reset();
        if (!creds_.tastytrade || ctx_.demo) return;
        const auto& t = *creds_.tastytrade;
        auto client = std::make_shared<tastytrade::TastytradeClient>(
            std::string(t.sandbox ? tastytrade::kSandboxUrl : tastytrade::kProductionUrl), t.client_secret,
            t.refresh_token);
        auto count = std::make_shared<tastytrade::DxlinkConnectionCount>();
        tastytrade_client_ = client;
        tastytrade_count_ = count;
        tastytrade_stream_ = std::make_shared<tastytrade::CandleStreamHandle>();
        // The feed holds the client and count by value, so a copy already running keeps its old
        // pair alive through a rebuild.
        tastytrade_feed_ = [client, count](std::vector<core::Symbol> symbols, std::shared_ptr<SessionGate> gate,
                                           QuoteSender quotes) {
            std::vector<std::string> ids;
            for (const auto& s : symbols) ids.push_back(s.id);
            tastytrade::tastytrade_watchlist_thread(std::move(ids), std::move(gate), std::move(quotes), client, count);
        };
    }
    void on(req::SearchSymbols&& r) {
        if (!search_.send(SearchRequest{r.request_id, std::move(r.query)}))
            emit_hub_event(ctx_.sink, ev::SearchResults{{}, r.request_id, true});
    }
    void on(req::SetCredentials&& r) {
        // Demo mode leaves `creds_` empty for good, so no chart or watchlist there gets a
        // tastytrade client.
        if (ctx_.demo) return;
        const ProviderCredentials& n = r.credentials;
        // The comparisons and `old_client` need the previous credentials, so they must come before
        // `creds_` is overwritten; afterwards everything would look unchanged.
        bool chart_providers_changed = n.alpaca != creds_.alpaca || n.oanda != creds_.oanda ||
                                       n.upstox_token != creds_.upstox_token || n.ibkr_url != creds_.ibkr_url;
        bool old_client = creds_.tastytrade.has_value();
        bool tastytrade_changed = n.tastytrade != creds_.tastytrade;
        creds_ = n;
        store_credentials(n);
        if (tastytrade_changed) {
            // Reads the new `creds_`, and has to run before the quote watch and the charts are
            // started again, since both take the client from the members it sets.
            rebuild_tastytrade();
            spawn_quote_watch(watch_, ctx_.demo, ctx_.sink, tastytrade_feed(), true);
        }
        if (!chart_providers_changed && !tastytrade_changed) return;
        bool new_client = creds_.tastytrade.has_value();
        // Restarts only the charts the change touches. If only the Alpaca keys change, charts on
        // tastytrade go on undisturbed and the rest restart. If tastytrade is added and nothing
        // else changes, charts that now use it are reset and restarted, and the others keep
        // streaming.
        for (const auto& [id, spec] : specs_) {
            bool now = chart_uses_tastytrade(spec, new_client, ctx_.demo);
            bool restart = false, reset = false;
            if (!tastytrade_changed) {
                restart = chart_providers_changed && !now;
            } else if (now) {
                // Applies even to a chart that was on tastytrade already, because its session
                // still holds the replaced client.
                restart = reset = true;
            } else {
                // The chart does not use tastytrade now. If it did before, it changes source and
                // is reset; if it did not, it restarts only when another chart provider changed
                // too, and then without a reset.
                bool before = chart_uses_tastytrade(spec, old_client, ctx_.demo);
                restart = before || chart_providers_changed;
                reset = before;
            }
            if (!restart) continue;
            stop_session(id);
            // Sent between the stop and the start, so that the reset goes out ahead of anything
            // the new session emits.
            if (reset) emit_hub_event(ctx_.sink, ev::ChartReset{id});
            start_session(id, spec);
        }
    }
    void on(req::PeekQuotes&& r) {
        // Copied out first because `r` is moved into the job, and the refusal below still needs
        // the id. The other one-off requests that answer a refusal do the same.
        const std::uint64_t request_id = r.request_id;
        run_detached(
            "data-peek",
            [r = std::move(r), demo = ctx_.demo, sink = ctx_.sink] {
                quote_batch_job(r.symbols, r.request_id, demo, sink);
            },
            [&] {
                emit_hub_event(ctx_.sink, ev::PeekedQuotes{{}, request_id});
            });
    }
    void on(req::LoadHistory&& r) {
        history_.send(HistoryJob{std::move(r.symbol), r.timeframe, r.request_id, r.count});
    }
    void on(req::LoadFundamentals&& r) {
        // The symbol is moved into the request before `send` can fail, so the id for the error
        // answer is saved beforehand.
        std::string id = r.symbol.id;
        if (!fundamentals_.send(FundamentalsRequest{std::move(r.symbol), r.request_id}))
            emit_hub_event(ctx_.sink,
                           ev::Fundamentals{std::move(id), nullptr, std::string(kNotAvailable), r.request_id});
    }
    void on(req::LoadOrderBook&& r) {
        const std::uint64_t request_id = r.request_id;
        run_detached(
            "data-depth", [r = std::move(r), demo = ctx_.demo, sink = ctx_.sink] { depth_job(r, demo, sink); },
            [&] {
                emit_hub_event(ctx_.sink, ev::OrderBook{nullptr, std::string(kNoWorker), request_id});
            });
    }
    // One job of a kind at a time (the overview per market); later requests wait and coalesce.
    void on(req::LoadMovers&& r) {
        const std::uint64_t id = r.request_id;
        // The refusal captures its id and sink by value, unlike those given to run_detached: a
        // request waiting for its slot may be refused after this handler has returned.
        slots_->submit(
            kMoversSlot, "data-hotlist", [r, demo = ctx_.demo, sink = ctx_.sink] { movers_job(r, demo, sink); },
            [id, sink = ctx_.sink] {
                emit_hub_event(sink, ev::Movers{nullptr, std::string(kNoWorker), id});
            });
    }
    void on(req::LoadNews&& r) {
        const std::uint64_t id = r.request_id;
        slots_->submit(
            kNewsSlot, "data-news",
            [r = std::move(r), demo = ctx_.demo, sink = ctx_.sink] { news_job_main(r, demo, sink); },
            [id, sink = ctx_.sink] {
                emit_hub_event(sink, ev::News{nullptr, std::string(kNoWorker), id});
            });
    }
    void on(req::LoadMarketOverview&& r) {
        slots_->submit(
            kOverviewSlot + static_cast<std::uint32_t>(r.market), "data-overview",
            [r, folder = ctx_.cache_folder, demo = ctx_.demo, sink = ctx_.sink] {
                overview_job(r, folder, demo, sink);
            },
            [r, sink = ctx_.sink] {
                emit_hub_event(sink, ev::MarketOverview{nullptr, std::string(kNoWorker), r.request_id, r.market});
            });
    }
    void on(req::LoadDayPrices&& r) {
        const std::uint64_t request_id = r.request_id;
        const MarketScope market = r.market;
        // Goes straight to a thread of its own rather than through the slots, so several of these
        // can run at the same time.
        run_detached(
            "data-overview", [r = std::move(r), demo = ctx_.demo, sink = ctx_.sink] { day_prices_job(r, demo, sink); },
            [&] {
                emit_hub_event(ctx_.sink, ev::DayPrices{request_id, nullptr, std::string(kNoWorker), market});
            });
    }
    void on(req::LoadFundingRate&& r) {
        // A funding rate is a background figure: nothing waits for this reply.
        run_detached(
            "data-funding",
            [s = std::move(r.symbol), demo = ctx_.demo, sink = ctx_.sink] { funding_rate_job(s, demo, sink); }, [] {});
    }

    // Markets count upwards from 16, so the fixed slots must stay below that number and differ
    // from each other.
    static constexpr std::uint32_t kMoversSlot = 1, kNewsSlot = 2, kOverviewSlot = 16;
    // The starter reports a failed thread start as false instead of letting the exception out,
    // which tells JobSlots that the body will not run.
    std::shared_ptr<JobSlots> slots_ =
        std::make_shared<JobSlots>([](const std::string& name, std::function<void()> body) {
            try {
                base::NamedThread(name, std::move(body)).detach();
                return true;
            } catch (const std::system_error&) {
                return false;
            }
        });
    HubContext ctx_;
    base::Sender<HistoryJob> history_;
    base::Sender<SearchRequest> search_;
    base::Sender<FundamentalsRequest> fundamentals_;
    // Running sessions by session id. An id can be in `specs_` and not here, when its session
    // could not be started.
    std::map<std::uint64_t, SessionHandle> sessions_;
    std::map<std::uint64_t, ChartSpec> specs_;
    // The credentials last applied, against which SetCredentials compares new ones to find what
    // changed.
    ProviderCredentials creds_;
    QuoteWatchState watch_;
    std::optional<TastytradeQuoteFeed> tastytrade_feed_;
    std::shared_ptr<tastytrade::TastytradeClient> tastytrade_client_;
    std::shared_ptr<tastytrade::DxlinkConnectionCount> tastytrade_count_;
    std::shared_ptr<tastytrade::CandleStreamHandle> tastytrade_stream_;
};

}  // namespace

// Serves requests on the calling thread and returns only when the channel is finished and the hub
// is shut down.
void run_hub_loop(const std::filesystem::path& cache_folder, bool demo, base::Receiver<HubRequest> requests,
                  HubEventSink sink, std::optional<ProviderCredentials> initial, SourceFactory sources) {
    Hub hub(cache_folder, demo, std::move(sink), &base::system_clock(), std::move(sources));
    hub.start_search();
    auto [history_tx, history_rx] = base::make_channel<HistoryJob>();
    // Must come before requests are handled, and uses up `history_rx`; the matching sender is
    // handed to the hub on the next line.
    hub.start_workers(history_rx);
    hub.set_history(std::move(history_tx));
    hub.start_fundamentals();
    // Goes through the same path as a later change, but before the first request is read, so the
    // first charts open with these credentials and none has to restart.
    if (initial) hub.handle(req::SetCredentials{std::move(*initial)});
    while (auto r = requests.recv()) hub.handle(std::move(*r));
    hub.shutdown();
}

HubHandles start_data_hub(const std::filesystem::path& cache_folder, bool demo, std::function<void()> repaint,
                          std::optional<ProviderSettings> provider_settings) {
    // The folder and the demo flag are set before the hub thread exists, so they are in place for
    // everything it starts.
    set_history_folder(cache_folder);
    set_demo_mode(demo);
    auto [req_tx, req_rx] = base::make_channel<HubRequest>();
    auto [ev_tx, ev_rx] = base::make_channel<HubEvent>();
    // The repaint callback sits behind a shared_ptr, so the many copies of the sink all call the
    // same function object.
    HubEventSink sink{std::move(ev_tx), std::make_shared<std::function<void()>>(std::move(repaint)), nullptr};
    base::NamedThread t("data-hub", [folder = cache_folder, demo, rx = std::move(req_rx), sink = std::move(sink),
                                     settings = std::move(provider_settings)]() mutable {
        std::optional<ProviderCredentials> initial;
        // The credential store is read on the hub thread, so a slow store delays the first
        // requests and not the caller. Demo mode does not read it at all.
        if (!demo && settings) initial = load_provider_secrets(*settings, platform::system_credential_store());
        run_hub_loop(folder, demo, std::move(rx), std::move(sink), std::move(initial));
    });
    t.detach();
    // The returned sender keeps the hub running: once it and any copies are gone, the request loop
    // ends and the hub shuts down.
    return {std::move(req_tx), std::move(ev_rx)};
}

}  // namespace orv::data
