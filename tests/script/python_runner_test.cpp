// The Python runner against the real python3 with the shipped kit.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <csignal>
#include <iostream>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "series/display_text.hpp"
#include "script/python/child.hpp"
#include "script/python/kit_files.hpp"
#include "script/python/protocol.hpp"
#include "platform/process.hpp"
#include "script/python/runner.hpp"
#include "series/ta.hpp"
#include "tests/script/script_support.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/marked_files.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::script::python {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Returns the whole file byte for byte. A file that can't be opened gives an empty text, not an
// error, and processes_marked relies on that for processes that end while it looks at them.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
// Replaces the file's whole content. The stream is closed on return, so a caller can set the
// modification time afterwards without a late flush changing it again.
void write_file(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// The texts built into the program are compared with the files in the source tree, so an edit to
// one side without the other fails here under the file's name.
TEST(PythonKit, EmbeddedTextsEqualTheAssets) {
    for (const auto& f : kit_files())
        EXPECT_EQ(f.text, read_file(fs::path(ORV_SOURCE_DIR) / "assets/python/orvantis" / f.name)) << f.name;
}

// The message and the exit code exist twice, as C++ constants and as Python text, and this search
// ties the two together. It looks for the exact spelling of the assignment, so even a changed
// space around the equals sign fails. It also relies on index 2 of kit_files being the runner's
// text.
TEST(PythonKit, TheKitAnswersWithTheRunnersMemoryText) {
    const std::string_view runner = kit_files()[2].text;
    EXPECT_NE(runner.find(fmt::format("_OUT_OF_MEMORY = \"{}\"", kPythonMemoryText)), std::string_view::npos);
    EXPECT_NE(runner.find(fmt::format("_OUT_OF_MEMORY_EXIT = {}", kKitOutOfMemoryExit)), std::string_view::npos);
}

// Installs twice, with one file altered in between, and tells a rewritten file from an untouched
// one by its modification time. Only ta.py may get a new time, and its content must be the kit's
// again.
TEST(PythonKit, InstallWritesOnlyFilesThatDiffer) {
    orv::test::TempDir dir;
    const fs::path kit = dir / "python/orvantis";
    ASSERT_TRUE(install_kit(dir.path(), kit));
    for (const auto& f : kit_files()) EXPECT_EQ(read_file(kit / f.name), f.text);
    // An hour back is far beyond the resolution of file times, so a rewrite during the second
    // install can't end up with the same time.
    const auto old_time = fs::file_time_type::clock::now() - 1h;
    for (const auto& f : kit_files()) fs::last_write_time(kit / f.name, old_time);
    std::string changed(kit_files()[1].text);
    // Swaps only the first character for one that is sure to differ: a leading quote becomes #,
    // anything else becomes a quote. The length stays the same, so an install that compared sizes
    // alone would miss the change.
    changed[0] = changed[0] == '"' ? '#' : '"';
    write_file(kit / "ta.py", changed);
    // Writing the altered text gave the file a new time. Setting it back leaves the content as the
    // only sign of the change, and makes a later difference in time the work of install_kit.
    fs::last_write_time(kit / "ta.py", old_time);
    ASSERT_TRUE(install_kit(dir.path(), kit));
    EXPECT_EQ(fs::last_write_time(kit / "__init__.py"), old_time);
    EXPECT_EQ(fs::last_write_time(kit / "_runner.py"), old_time);
    EXPECT_NE(fs::last_write_time(kit / "ta.py"), old_time);
    EXPECT_EQ(read_file(kit / "ta.py"), kit_files()[1].text);
}

// One reply line and what decoding it must give. For a failure only a part of the message is
// compared, so the wording around it may change.
struct DecodeCase {
    const char* line;
    const char* error;  // a part of the decoding error, or nullptr for success
};
// Unknown fields are passed over, while a missing, repeated or wrongly typed known field refuses
// the whole line. A precision of 2.0 is refused although it is a whole number, because it is
// written as a fraction, and 300 is refused as a value. The row with the non-finite numbers must
// stay last, since the test below picks it by position.
const DecodeCase kDecode[] = {
    {R"({"ok": true, "meta": {"name": "A"}, "log": ""})", nullptr},
    {R"(  {"ok": false, "error": "x", "extra": [1, {"deep": null}]}  )", nullptr},
    {R"({"ok": true, "meta": {"name": "A"}, "threads": true})", nullptr},
    {R"({"meta": {"name": "A"}})", "missing field `ok`"},
    {R"({"ok": true, "ok": false})", "duplicate field `ok`"},
    {R"({"ok": true, "meta": {"name": "A", "precision": 300}})", "300"},
    {R"({"ok": true, "meta": {"name": "A", "precision": 2.0}})", "2"},
    {R"({"ok": true, "out": {"plots": [{"title": "p", "values": [1], "width": -1}]}})", "-1"},
    {R"({"ok": true, "out": {"plots": [{"title": "p"}]}})", "missing field `values`"},
    {R"({"ok": true, "out": {"hlines": [{"title": "h"}]}})", "missing field `value`"},
    {R"({"ok": true, "meta": {"name": "A", "inputs": [{"id": "a", "title": "A", "type": "int"}]}})",
     "missing field `default`"},
    {R"({"ok": true, "meta": {"name": "A", "inputs": [{"id": "a", "title": "A", "type": "string", "default": "x", "options": [1]}]}})",
     "invalid type"},
    {R"({"ok": true} x)", "trailing characters"},
    {R"(   )", "EOF"},
    {R"({"ok": true, "meta": 5})", "struct Meta"},
    // Non-finite numbers read as no value instead of failing the run.
    {R"({"ok": true, "out": {"plots": [{"title": "p", "values": [NaN, Infinity, -Infinity, 2]}], "intents": [{"limit": NaN}]}})",
     nullptr},
};

// Runs the table, then decodes its last row once more to look at the values themselves. Each
// refusal must also say where in the line it happened.
TEST(PythonProtocol, RepliesDecodeStrictly) {
    for (const auto& c : kDecode) {
        SCOPED_TRACE(c.line);
        auto r = decode_reply(c.line);
        if (!c.error) {
            ASSERT_TRUE(r) << r.error();
            // The expected flag is read from the row's own text, so a new row has to spell it
            // exactly as "threads": true, with one space. A row without it must decode to false.
            EXPECT_EQ(r->threads, std::string_view(c.line).find("\"threads\": true") != std::string_view::npos);
        } else {
            ASSERT_FALSE(r);
            EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
            EXPECT_NE(r.error().find("line 1 column"), std::string::npos) << r.error();
        }
    }
    // Sixteen rows make this index 15, the row with NaN and the infinities.
    auto r = decode_reply(kDecode[std::size(kDecode) - 1].line);
    ASSERT_TRUE(r);
    const auto& v = r->out->plots[0].values;
    ASSERT_EQ(v.size(), 4u);
    // Each non-finite number leaves an empty place instead of being dropped. The 2 therefore stays
    // at index 3, and later values stay with their own bars.
    EXPECT_FALSE(v[0] || v[1] || v[2]);
    EXPECT_EQ(v[3], 2.0);
}

// A plot's value can be empty, but a level is a plain number, so NaN, null and -Infinity all
// arrive as NaN. That differs from a level without the field at all, which the table above expects
// to be refused.
TEST(PythonProtocol, ANonFiniteLevelIsALevelNotDrawn) {
    auto r =
        decode_reply(R"({"ok": true, "out": {"hlines": [{"title": "a", "value": NaN}, {"title": "b", "value": null}, )"
                     R"({"title": "c", "value": -Infinity}, {"title": "d", "value": 50}]}})");
    ASSERT_TRUE(r) << r.error();
    const auto& h = r->out->hlines;
    // The undrawn levels keep their places in the list, so the fourth one is still at index 3.
    ASSERT_EQ(h.size(), 4u);
    EXPECT_TRUE(std::isnan(h[0].value) && std::isnan(h[1].value) && std::isnan(h[2].value));
    EXPECT_EQ(h[3].value, 50.0);
}

// Compares the exact bytes of a request. Keys come in alphabetical order with no spaces, the bars
// are turned into one array per column, and prices keep a decimal point (1 becomes 1.0) while the
// time stays an integer. The NaN volume is written as null, as JSON has no NaN.
TEST(PythonProtocol, RunRequestIsCompactWithNullForNonFinite) {
    std::vector<series::Bar> bars{{1000, 1, 2, 0.5, 1.5, std::nan("")}};
    EXPECT_EQ(
        run_request(base::json::Value::object(), bars),
        R"({"bars":{"close":[1.5],"high":[2.0],"low":[0.5],"open":[1.0],"time":[1000],"volume":[null]},"cmd":"run","inputs":{}})");
    EXPECT_EQ(describe_request(), R"({"cmd":"describe"})");
}

// Serves both as the default wait for an event and, through fast_times, as the limit of each
// exchange. A test that wants a timeout lowers one of those limits itself.
constexpr auto kHang = orv::test::kHangDeadline;

// The interpreter python3 stands for, asked once a process: where python3 is
// a version manager's shell script, each start through it costs several
// shells before the interpreter runs, and every runner starts it twice.
const std::string& resolved_python() {
    // The static is filled by the first call and then kept, so a later change of the environment
    // does not alter the path.
    static const std::string path = python_executable("python3");
    return path;
}

// A runner on its own thread with the channels the interface would hold.
class RunnerHarness {
public:
    // `queued` jobs wait in the channel before the runner starts, so it finds them all at once.
    // Unless the test names an interpreter or asks for the search on the PATH
    // (`from_path`), the runner is given python3's own.
    explicit RunnerHarness(std::string_view script, RunnerTimes times = fast_times(),
                           std::vector<PythonJob> queued = {}, bool from_path = false) {
        // An interpreter the test has already named is left alone. The variable is set before the
        // thread starts, because changing the environment while another thread reads it is
        // undefined.
        if (!from_path && !std::getenv("ORVANTIS_PYTHON")) python_env_.emplace("ORVANTIS_PYTHON", resolved_python());
        // The script has to be on disk before the runner starts, so that its first pass finds it.
        script_path_ = dir_ / "script.py";
        write_file(script_path_, script);
        auto [jtx, jrx] = base::make_channel<PythonJob>();
        auto [etx, erx] = base::make_channel<PythonEvent>();
        // The harness keeps the sending end for jobs and the receiving end for events; the
        // opposite ends move into the thread. Each end thus has one owner, and dropping the
        // harness's sender closes the job channel for the runner.
        jobs_ = std::move(jtx);
        events_ = std::move(erx);
        for (auto& j : queued) jobs_->send(std::move(j));
        // The thread uses the harness through this, so the destructor must join it before any
        // member goes. The lambda is mutable because the runner takes the moved channel ends as
        // changeable objects, and the times are copied in.
        thread_ = std::thread([this, jrx = std::move(jrx), etx = std::move(etx), times]() mutable {
            run_python(script_path_, dir_ / "python", jrx, etx, nullptr, times);
            {
                // The flag is set under the mutex although it is atomic. Otherwise it could change
                // between wait_done's check and its sleep, and the notification would be lost.
                std::lock_guard lock(done_mutex_);
                done_ = true;
            }
            done_cv_.notify_all();
        });
    }
    // Closing the jobs comes first, since that is what tells the runner to end; joining first
    // would wait for a thread that is itself waiting for work.
    ~RunnerHarness() {
        close_jobs();
        if (thread_.joinable()) thread_.join();
    }
    // The two waits a test sits through are cut to 100 ms, while the two exchange limits are set
    // to the hang deadline so that a slow machine is not mistaken for a stuck script. The memory
    // limit keeps its default.
    static RunnerTimes fast_times() {
        RunnerTimes t;
        t.job_wait = 100ms;
        t.start_retry = 100ms;
        t.reply_limit = kHang;
        t.describe_limit = kHang;
        return t;
    }

    // Must not be called after close_jobs, because the sender is gone then. The bars are shared
    // and constant, so a test can go on reading the vector it has sent, as the comparison with the
    // indicator engine does.
    void send(std::shared_ptr<const std::vector<series::Bar>> bars, std::uint64_t seq,
              base::json::Value inputs = base::json::Value::object()) {
        jobs_->send(PythonJob{std::move(inputs), std::move(bars), seq});
    }
    // Stands for the script being taken off the chart. A second call does nothing, which lets a
    // test close the jobs itself before the destructor does it again.
    void close_jobs() { jobs_.reset(); }
    // True once the runner thread has returned, waiting up to `limit` for it.
    bool wait_done(std::chrono::milliseconds limit) {
        std::unique_lock lock(done_mutex_);
        // The flag is checked before the first sleep, so a runner that ended earlier gives true at
        // once. False means the limit passed with the thread still running.
        return done_cv_.wait_for(lock, limit, [&] { return done_.load(); });
    }

    // The next event other than Log (logs are kept), waiting up to `limit`.
    std::optional<PythonEvent> next(std::chrono::milliseconds limit = kHang) {
        // The deadline is set once, so a script that prints without end can't stretch the wait
        // through its logs.
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            std::optional<PythonEvent> e;
            // Waits in slices of 50 ms, so the call can overrun its limit by about one slice. Any
            // status other than a value leads to another look, which means a closed channel ends
            // up as no event, just like silence.
            if (events_.recv_for(50ms, e) == base::RecvStatus::Value) {
                if (auto* l = std::get_if<python_event::Log>(&*e)) {
                    logs.push_back(l->text);
                    continue;
                }
                return e;
            }
        }
        return std::nullopt;
    }
    // The next event when it is a T; otherwise a recorded failure and nothing,
    // so the caller's ASSERT stops the test before it reads an absent event.
    template <class T>
    std::optional<T> expect(std::chrono::milliseconds limit = kHang) {
        // The event is taken off the channel whatever its type, so after a mismatch the next call
        // sees the one that follows.
        auto e = next(limit);
        if (!e) {
            ADD_FAILURE() << "no event within " << limit.count() << " ms";
            return std::nullopt;
        }
        // An unexpected Failed gets its text reported as well as its index, since the text holds
        // the script's own error and the index alone says nothing about the cause.
        if (auto* f = std::get_if<python_event::Failed>(&*e); f && !std::is_same_v<T, python_event::Failed>)
            ADD_FAILURE() << "failed: " << f->text;
        if (!std::holds_alternative<T>(*e)) {
            ADD_FAILURE() << "unexpected event " << e->index();
            return std::nullopt;
        }
        return std::get<T>(std::move(*e));
    }

    const fs::path& script_path() const { return script_path_; }

    // Filled only while next() is reading, so a log counts once a later event has been asked for.
    // Logs still in the channel are not here.
    std::vector<std::string> logs;
    // Declared ahead of the thread and the environment scope and so destroyed after them: the
    // folder with the script and the kit outlives the runner.
    orv::test::TempDir dir_;

private:
    std::optional<::orv::test::EnvScope> python_env_;  // restored once the runner has ended
    fs::path script_path_;
    std::optional<base::Sender<PythonJob>> jobs_;
    base::Receiver<PythonEvent> events_;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::mutex done_mutex_;
    std::condition_variable done_cv_;
};

// The answer is kept for the whole process, so the check for python3 costs one start and not one
// for each test.
bool have_python() {
    static const bool ok = program_answers_version("python3");
    return ok;
}

// The pointer is to constant data because the test thread and the runner thread read the same bars
// without a lock.
std::shared_ptr<const std::vector<series::Bar>> shared_bars(std::size_t n) {
    return std::make_shared<const std::vector<series::Bar>>(orv::script::test::make_bars(n));
}

// Plots fourteen series that the test matches by position, not by title, so a plot added or moved
// here needs the same change in its table of expected values. The MACD histogram and two of the
// three bands are computed but not plotted. The crossover entry is there to give the test at least
// one intent.
constexpr const char* kTaScript = R"PY(from orvantis import *
indicator("TA check", overlay=False)
length = input.int(14, "Length")
def compute(bars):
    c = bars.close
    plot(ta.sma(c, length), "sma")
    plot(ta.ema(c, length), "ema")
    plot(ta.rma(c, length), "rma")
    plot(ta.wma(c, length), "wma")
    plot(ta.stdev(c, length), "stdev")
    plot(ta.rsi(c, length), "rsi")
    plot(ta.atr(bars, length), "atr")
    plot(ta.highest(c, length), "highest")
    plot(ta.lowest(c, length), "lowest")
    plot(ta.vwma(c, bars.volume, length), "vwma")
    m, s, h = ta.macd(c)
    plot(m, "macd")
    plot(s, "signal")
    b, u, l = ta.bb(c, 20, 2.0)
    plot(u, "upper")
    plot(ta.cum(c), "cum")
    fast, slow = ta.sma(c, 5), ta.sma(c, 12)
    strategy.entry("L", strategy.long, when=ta.crossover(fast, slow))
)PY";

// Recomputes each of the script's series with the C++ engine, bar by bar, and compares without a
// tolerance. The kit therefore has to do its floating-point steps in an order that rounds the same
// way; a formula that is merely equal on paper can fail here.
TEST(PythonRunner, KitTaMatchesTheIndicatorEngine) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    // The runner finds python3 on the PATH itself.
    const ::orv::test::EnvScope python_env("ORVANTIS_PYTHON", std::nullopt);
    RunnerHarness h(kTaScript, RunnerHarness::fast_times(), {}, true);
    auto bars = shared_bars(400);
    h.send(bars, 7);
    auto d = h.expect<python_event::Described>();
    ASSERT_TRUE(d);
    ASSERT_EQ(d->meta.inputs.size(), 1u);
    EXPECT_EQ(d->meta.inputs[0].id, "length");
    EXPECT_EQ(d->meta.name, "TA check");
    auto computed = h.expect<python_event::Computed>();
    ASSERT_TRUE(computed);
    const auto& c = *computed;
    // The number sent with the job comes back with the result, which is how an answer is matched
    // to the job it belongs to.
    EXPECT_EQ(c.seq, 7u);
    EXPECT_EQ(c.bar_count, 400u);
    ASSERT_EQ(c.out.plots.size(), 14u);

    using namespace orv::series;
    auto sma = sma_new(14), sma20 = sma_new(20);
    // The lengths 12, 26 and 9 stand for the defaults of ta.macd, which the script calls without
    // lengths. The ema and rma states go through the same update function and differ only in how
    // they are made.
    auto ema = ema_new(14), rma = rma_new(14), fast = ema_new(12), slow = ema_new(26), sig = ema_new(9);
    auto wma = wma_new(14);
    auto sd = stdev_new(14, true), sd20 = stdev_new(20, true);
    auto rsi = rsi_new(14);
    auto atr = atr_new(14);
    auto hi = extreme_new(14, true), lo = extreme_new(14, false);
    auto vw = vwma_new(14);
    double cum = 0;
    // A place without a value on the Python side must be NaN on the C++ side. A number against a
    // gap fails in either direction, so the length of each warm-up is compared too.
    auto same = [](std::optional<double> got, double want) { return got ? *got == want : std::isnan(want); };
    for (std::size_t i = 0; i < bars->size(); ++i) {
        const auto& b = (*bars)[i];
        // Each state must see each bar exactly once and in order. The MACD and its signal are
        // therefore computed here and only reused in the table below; a second update would shift
        // every later value.
        double m = ema_update(fast, b.close) - ema_update(slow, b.close);
        double s = ema_update(sig, m);
        double basis = sma_update(sma20, b.close);
        // stdev_update gives the variance, so its root is taken here and in the table. With a
        // basis of 100 and a variance of 4 the upper band is 100 + 2 * 2 = 104.
        double upper = basis + 2.0 * std::sqrt(stdev_update(sd20, b.close));
        cum += b.close;
        // The order is that of the plot calls in kTaScript, index for index.
        const double want[14] = {sma_update(sma, b.close),
                                 ema_update(ema, b.close),
                                 ema_update(rma, b.close),
                                 wma_update(wma, b.close),
                                 std::sqrt(stdev_update(sd, b.close)),
                                 rsi_update(rsi, b.close),
                                 atr_update(atr, b.high, b.low, b.close),
                                 extreme_update(hi, b.close).value,
                                 extreme_update(lo, b.close).value,
                                 vwma_update(vw, b.close, b.volume),
                                 m,
                                 s,
                                 upper,
                                 cum};
        for (std::size_t k = 0; k < 14; ++k)
            EXPECT_TRUE(same(c.out.plots[k].values[i], want[k]))
                << c.out.plots[k].title << " bar " << i << ": " << c.out.plots[k].values[i].value_or(-1) << " vs "
                << want[k];
    }
    // The lookup of "type" is checked before it is followed, so an intent without that field ends
    // the test instead of reading through a null pointer.
    ASSERT_FALSE(c.out.intents.empty());
    ASSERT_NE(c.out.intents[0].find("type"), nullptr);
    EXPECT_EQ(c.out.intents[0].find("type")->as_string(), "entry");
}

// The script writes reply-shaped lines both straight to descriptor 1 and through print. Neither
// may count as the answer, which is shown by the run still giving Computed with both plots. The
// list of two values for five bars belongs to the last two, so its infinity is at index 3 and its
// NaN at index 4.
TEST(PythonRunner, InputValuesAndPrintsReachTheirPlaces) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    RunnerHarness h(R"PY(from orvantis import *
import os
n = input.int(3, "N")
print("declared")
def compute(bars):
    os.write(1, b'{"ok": false, "error": "forged"}\n')
    print('{"ok": false, "error": "also forged"}')
    plot([n] * len(bars), "n")
    plot([float("inf"), float("nan")], "odd")
)PY");
    auto bars = shared_bars(5);
    base::json::Value inputs = base::json::Value::object();
    // The key is the input's id, which the kit makes from the title "N" by lowering its case. The
    // value sent, 9, must win over the default of 3.
    inputs.set("n", 9);
    h.send(bars, 1, inputs);
    ASSERT_TRUE(h.expect<python_event::Described>());
    auto c = h.expect<python_event::Computed>();
    ASSERT_TRUE(c);
    ASSERT_EQ(c->out.plots.size(), 2u);
    ASSERT_EQ(c->out.plots[0].values.size(), 5u);
    ASSERT_EQ(c->out.plots[1].values.size(), 5u);
    EXPECT_EQ(c->out.plots[0].values[4], 9.0);
    EXPECT_FALSE(c->out.plots[1].values[3]);  // infinity arrives as no value
    EXPECT_FALSE(c->out.plots[1].values[4]);
    ASSERT_FALSE(h.logs.empty());
    // The printed line must turn up as log text, so it was carried along and not simply dropped.
    EXPECT_NE(h.logs.back().find("also forged"), std::string::npos);
}

// The level is declared while loading, so its NaN has to survive the describe exchange as well as
// the run. Both levels are counted because the undrawn one keeps its place ahead of the 50.
TEST(PythonRunner, ANaNLevelDoesNotStopTheScript) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    RunnerHarness h(
        "from orvantis import *\nhline(float(\"nan\"))\nhline(50)\ndef compute(bars):\n"
        "    plot([1.0] * len(bars), \"p\")\n");
    h.send(shared_bars(3), 1);
    h.expect<python_event::Described>();
    auto c = h.expect<python_event::Computed>();
    ASSERT_TRUE(c) << "the run never answered";
    ASSERT_EQ(c->out.hlines.size(), 2u);
    EXPECT_TRUE(std::isnan(c->out.hlines[0].value));
    EXPECT_EQ(c->out.hlines[1].value, 50.0);
    ASSERT_EQ(c->out.plots.size(), 1u);
}

TEST(PythonRunner, AScriptThatNeverReturnsIsStopped) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    // Each exchange has its own limit; the start of python3 counts against the
    // describe exchange only, so a short run limit holds on a loaded machine.
    struct Case {
        const char* what;
        const char* script;
        bool describe_short;  // else the run's limit is the short one
    };
    const Case cases[] = {
        {"endless loading", "from orvantis import *\nwhile True:\n    pass\n", true},
        {"endless compute", "from orvantis import *\ndef compute(bars):\n    while True:\n        pass\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only one of the two limits becomes 1500 ms and the other stays at the hang deadline, so
        // the "1.5 seconds" in the message can come only from the exchange the case is about.
        RunnerTimes t = RunnerHarness::fast_times();
        (c.describe_short ? t.describe_limit : t.reply_limit) = 1500ms;
        RunnerHarness h(c.script, t);
        h.send(shared_bars(3), 1);
        // A script that loops while loading gives no description, so its first event is already
        // the failure.
        if (!c.describe_short) {
            ASSERT_TRUE(h.expect<python_event::Described>());
        }
        auto f = h.expect<python_event::Failed>();
        ASSERT_TRUE(f);
        EXPECT_NE(f->text.find("Python stopped: "), std::string::npos) << f->text;
        EXPECT_NE(f->text.find("1.5 seconds"), std::string::npos) << f->text;
    }
}

TEST(PythonRunner, RemovingTheScriptEndsABusyChild) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    // Without the cancel the runner would wait out a reply limit far beyond the hang deadline.
    RunnerTimes t = RunnerHarness::fast_times();
    t.reply_limit = 2 * kHang;
    RunnerHarness h("from orvantis import *\ndef compute(bars):\n    while True:\n        pass\n", t);
    h.send(shared_bars(3), 1);
    ASSERT_TRUE(h.expect<python_event::Described>());
    std::this_thread::sleep_for(200ms);  // the run request is most likely in flight; ending works either way
    h.close_jobs();
    // The wait is half the reply limit, so a runner that ended only because the script's time ran
    // out would be too late to pass.
    EXPECT_TRUE(h.wait_done(kHang));
}

// The number of bars picks the script's behaviour: two bars end the process, four give a plot.
// os._exit leaves at once without Python's cleanup, so no reply is written. The second job can be
// answered only by a new interpreter, and the test sends it without doing anything to restart one.
TEST(PythonRunner, AChildThatDiesIsReportedAndReplaced) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    RunnerHarness h(R"PY(from orvantis import *
import os
def compute(bars):
    if len(bars) == 2:
        os._exit(3)
    plot(bars.close, "c")
)PY");
    h.send(shared_bars(2), 1);
    ASSERT_TRUE(h.expect<python_event::Described>());
    auto f = h.expect<python_event::Failed>();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->text, "Python stopped: the Python process ended");
    h.send(shared_bars(4), 2);
    auto c = h.expect<python_event::Computed>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->seq, 2u);
}

// The script loads without an error, so it is described first; that compute is missing comes out
// only when the job is run.
TEST(PythonRunner, ScriptErrorsAndMissingComputeAreReported) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    // The earlier package name reaches the same kit.
    RunnerHarness h("from emberlane import *\nindicator('x')\n");
    h.send(shared_bars(2), 1);
    ASSERT_TRUE(h.expect<python_event::Described>());
    auto f = h.expect<python_event::Failed>();
    ASSERT_TRUE(f);
    EXPECT_NE(f->text.find("The script needs a compute(bars) function."), std::string::npos) << f->text;
}

// What a Python child hands out reaches the window as it shows it: its
// error's words cut to what can be shown, its log as the tail the pane keeps,
// however long, while loading and while running.
TEST(PythonRunner, LongErrorsAndLogsArriveCutToWhatIsShown) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    struct Case {
        const char* what;
        const char* script;
        bool described;  // the load succeeds and the run fails
    };
    // Both cases make far more text than is kept. The second prints a character that takes four
    // bytes in UTF-8, so its million characters are four million bytes, and a log limit counted in
    // characters would let too much through.
    const Case cases[] = {
        {"an error while loading", "from orvantis import *\nprint('x' * 2000000)\nraise RuntimeError('y' * 2000000)\n",
         false},
        {"an error while running",
         "from orvantis import *\nindicator('x')\ndef compute(bars):\n    print('\\U0001F600' * 1000000)\n"
         "    raise RuntimeError('z' * 2000000)\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunnerHarness h(c.script);
        h.send(shared_bars(3), 1);
        if (c.described) {
            ASSERT_TRUE(h.expect<python_event::Described>());
        }
        auto f = h.expect<python_event::Failed>();
        ASSERT_TRUE(f);
        // A character takes at most four bytes in UTF-8, so a text cut to a number of characters
        // is at most four times that many bytes, plus the ellipsis. A cut at 100 characters, for
        // example, could leave 400 bytes and the mark.
        EXPECT_LE(f->text.size(), 4 * series::kDisplayTextChars + series::kDisplayTextEllipsis.size());
        EXPECT_TRUE(f->text.ends_with(series::kDisplayTextEllipsis)) << "cut, and shown to be";
        ASSERT_FALSE(h.logs.empty());
        // The limit holds for each log event by itself, not for their sum.
        for (const auto& l : h.logs) EXPECT_LE(l.size(), series::kScriptLogBytes);
    }
}

// The three jobs are in the channel before the thread starts, so the runner can't have begun the
// first before the others arrive. The first result must already be that of the third job.
TEST(PythonRunner, OnlyTheNewestWaitingJobRuns) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    RunnerTimes t = RunnerHarness::fast_times();
    t.job_wait = 300ms;
    std::vector<PythonJob> queued;
    // Job 1 gets two bars, job 2 three and job 3 four. The number and the bar count must therefore
    // agree on which job ran, and a mix of one job's number with another's bars would show.
    for (std::uint64_t seq = 1; seq <= 3; ++seq)
        queued.push_back(PythonJob{base::json::Value::object(), shared_bars(seq + 1), seq});
    RunnerHarness h("from orvantis import *\ndef compute(bars):\n    plot(bars.close)\n", t, std::move(queued));
    ASSERT_TRUE(h.expect<python_event::Described>());
    auto c = h.expect<python_event::Computed>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->seq, 3u);
    EXPECT_EQ(c->bar_count, 4u);
}

// No second job is sent: saving the file is enough to get a new description and a new result,
// computed from the bars of the job that was sent before.
TEST(PythonRunner, ASavedScriptIsDescribedAndRunAgain) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    RunnerHarness h("from orvantis import *\nindicator('one')\ndef compute(bars):\n    plot(1)\n");
    h.send(shared_bars(3), 4);
    auto first = h.expect<python_event::Described>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->meta.name, "one");
    ASSERT_TRUE(h.expect<python_event::Computed>());
    write_file(h.script_path(), "from orvantis import *\nindicator('two')\ndef compute(bars):\n    plot(2)\n");
    // Both texts are written within a short time, so the file's own times could lie too close
    // together to differ. An hour ahead makes the change plain.
    fs::last_write_time(h.script_path(), fs::file_time_type::clock::now() + 1h);
    auto second = h.expect<python_event::Described>();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->meta.name, "two");
    auto c = h.expect<python_event::Computed>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->seq, 4u);  // the last job, run again
    ASSERT_FALSE(c->out.plots.empty());
    ASSERT_FALSE(c->out.plots[0].values.empty());
    EXPECT_EQ(c->out.plots[0].values[0], 2.0);
}

// The peak resident memory (kB) of the largest child this process has reaped.
long reaped_child_peak_kb() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_maxrss;
}

// The peak covers the whole life of this process and does not go down again, so tests that ran
// earlier in the same process count towards it.
long own_peak_kb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The script that takes the place of a failed one. It gives one value per bar, so its result shows
// how many bars it was run with.
constexpr const char* kHonestScript =
    "from orvantis import *\nindicator('honest')\ndef compute(bars):\n"
    "    plot([c * 2 for c in bars.close], 'double')\n";

// For each way of keeping memory the run must end with one fixed message. The script is then
// replaced on disk, and the same runner must describe and run the new text, which shows that the
// failure left the runner able to go on.
TEST(PythonRunner, AScriptThatKeepsTooMuchEndsWithTheMemoryMessageAndTheNextRunStarts) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    // Scaled down to 64 MiB; unbounded, each script would grow until the machine ran out.
    constexpr std::uint64_t kBudget = 64ull << 20;
    struct Case {
        const char* what;
        const char* script;
        bool at_load;  // fails while described, else in its run
    };
    // The rows differ in who holds the memory: long texts, many small lists, a module that
    // outlives the run, or the captured output. The row that lifts its bound goes on whether or
    // not the call is refused, so it proves the bound holds either way. Two hundred bars of
    // 10,000,000 characters would need about 2 GB, while at most 46 such texts fit in the 448 MiB
    // this test allows.
    const Case cases[] = {
        {"top level keeps long texts", "from orvantis import *\na = []\nwhile True:\n    a.append('x' * 10_000_000)\n",
         true},
        {"every bar keeps a long text",
         "from orvantis import *\nkept = []\ndef compute(bars):\n    for i in range(len(bars)):\n"
         "        kept.append('x' * 10_000_000)\n    plot(bars.close)\n",
         false},
        {"many small objects",
         "from orvantis import *\na = []\ndef compute(bars):\n    while True:\n"
         "        a.append([len(a)] * 8)\n",
         false},
        {"kept in a module past the run",
         "import sys\nfrom orvantis import *\ndef compute(bars):\n    sys.kept = getattr(sys, 'kept', [])\n"
         "    while True:\n        sys.kept.append(bytearray(1_000_000))\n",
         false},
        {"lifts its bound first",
         "import resource\nfrom orvantis import *\ntry:\n"
         "    resource.setrlimit(resource.RLIMIT_DATA, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))\n"
         "except (ValueError, OSError):\n    pass\na = []\nwhile True:\n    a.append('x' * 10_000_000)\n",
         true},
        {"what it prints",
         "from orvantis import *\ndef compute(bars):\n    while True:\n        print('y' * 1_000_000)\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunnerTimes t = RunnerHarness::fast_times();
        // The 64 MiB budget becomes a bound of 448 MiB, since the function adds room for the
        // interpreter.
        t.memory_limit = python_child_memory_limit(kBudget);
        RunnerHarness h(c.script, t);
        h.send(shared_bars(200), 1);
        // A script that fails at its top level is not described, so waiting for a description
        // would fail the test.
        if (!c.at_load) {
            ASSERT_TRUE(h.expect<python_event::Described>());
        }
        auto f = h.expect<python_event::Failed>();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->text, kPythonMemoryText);
        // The child it ran in is gone and the same runner runs the mended script.
        write_file(h.script_path(), kHonestScript);
        fs::last_write_time(h.script_path(), fs::file_time_type::clock::now() + 1h);
        // The loop below stops at the first event that is not a failure. It also stops when none
        // came in time, which the check after it turns into a test failure.
        std::optional<PythonEvent> e;
        // A describe of the old text may still have been on its way.
        do e = h.next();
        while (e && std::holds_alternative<python_event::Failed>(*e));
        ASSERT_TRUE(e);
        ASSERT_TRUE(std::holds_alternative<python_event::Described>(*e)) << e->index();
        EXPECT_EQ(std::get<python_event::Described>(*e).meta.name, "honest");
        auto computed = h.expect<python_event::Computed>();
        ASSERT_TRUE(computed);
        ASSERT_EQ(computed->out.plots.size(), 1u);
        // The 200 bars come from the job sent before the script was replaced; nothing has been
        // sent since.
        EXPECT_EQ(computed->out.plots[0].values.size(), 200u);
    }
    // Every child ended by now: none grew past its bound, the interpreter
    // included. A started child's peak counts ours as well (it shares this
    // process's memory until it execs), so the bound shows only while this
    // process stays under it; a sanitizer build does not.
    const long bound_kb = long(python_child_memory_limit(kBudget) / 1024);
    // The figures are in kB, so the bound of 448 MiB reads 458752 here. When this process has
    // itself grown past that, a child's peak says nothing and the check is left out.
    if (own_peak_kb() < bound_kb) {
        EXPECT_LT(reaped_child_peak_kb(), bound_kb);
    }
}

// The kernel's out-of-memory killer ends a process with SIGKILL, and the script sends itself the
// same signal. The message must then be the one about memory, unlike a child that exits by itself,
// which is reported as a process that ended. The three-bar job shows that a new child takes over.
TEST(PythonRunner, AChildTheSystemEndsLikeTheOutOfMemoryKillerGetsTheMemoryMessage) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    RunnerHarness h(
        "from orvantis import *\nimport os, signal\ndef compute(bars):\n"
        "    if len(bars) == 2:\n        os.kill(os.getpid(), signal.SIGKILL)\n    plot(bars.close)\n");
    h.send(shared_bars(2), 1);
    ASSERT_TRUE(h.expect<python_event::Described>());
    auto f = h.expect<python_event::Failed>();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->text, kPythonMemoryText);
    h.send(shared_bars(3), 2);
    auto c = h.expect<python_event::Computed>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->seq, 2u);
}

TEST(PythonRunner, TheChildsBoundLeavesRoomForTheInterpreterTheSameOnEveryMachine) {
    struct Case {
        std::uint64_t budget;
        std::uint64_t limit;
    };
    // Each limit is the budget plus 384 MiB: 512 gives 896, 256 gives 640 and 64 gives 448. The
    // room for the interpreter is thus a fixed amount and not a share of the budget.
    const Case cases[] = {{512ull << 20, 896ull << 20}, {256ull << 20, 640ull << 20}, {64ull << 20, 448ull << 20}};
    for (const auto& c : cases) EXPECT_EQ(python_child_memory_limit(c.budget), c.limit) << c.budget;
    // The default does not depend on how many processors this machine has.
    EXPECT_EQ(RunnerTimes{}.memory_limit, python_child_memory_limit(kPythonMemoryBudget));
}

// An interpreter with numpy: python3 when it has it, else the system's own.
std::optional<std::string> python_with_numpy() {
    // The names are tried in order and the first that imports numpy wins. The exit code has to be
    // checked too, because an interpreter without numpy starts normally and then ends with an
    // error.
    for (const char* p : {"python3", "/usr/bin/python3"}) {
        auto run = platform::run_captured(p, {"-c", "import numpy"}, 1024);
        if (run && run->exit_code == 0) return std::string(p);
    }
    return std::nullopt;
}

// The harness leaves the memory limit at its default here, so this shows that the shipped bound
// has room for numpy. The outer product of 300 closes has 90,000 numbers, and multiplying it by a
// vector makes numpy do real matrix work.
TEST(PythonRunner, NumpyStartsUnderTheMemoryBound) {
    const auto python = python_with_numpy();
    if (!python) GTEST_SKIP() << "no Python with numpy is installed";
    // Set before the harness is built, which sees the variable and leaves it as it is.
    const ::orv::test::EnvScope python_is("ORVANTIS_PYTHON", *python);
    {
        RunnerHarness h(R"PY(from orvantis import *
import numpy as np
def compute(bars):
    c = np.asarray(bars.close, dtype=float)
    m = np.outer(c, c) @ np.ones(len(c))
    plot(list(m / m), "one")
)PY");
        h.send(shared_bars(300), 1);
        EXPECT_TRUE(h.expect<python_event::Described>());
        auto c = h.expect<python_event::Computed>();
        if (c) {
            ASSERT_EQ(c->out.plots.size(), 1u);
            ASSERT_EQ(c->out.plots[0].values.size(), 300u);
            // A finite number other than zero divided by itself is exactly 1, so no tolerance is
            // needed.
            EXPECT_EQ(c->out.plots[0].values[299], 1.0);
        }
    }
}

// How many live processes carry `mark` in their environment: the interpreter
// and whatever a script started from it inherit it.
std::size_t processes_marked(const std::string& mark) {
    // The whole entry is compared, name and value, so a mark ending in 1 does not also count the
    // processes of one ending in 10.
    const std::string needle = "ORV_CONTAIN_MARK=" + mark;
    std::size_t n = 0;
    std::error_code ec;
    // If the folder can't be opened, the error code keeps the loop from throwing and the count
    // stays 0.
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Only the folders named by digits alone are processes; the rest of /proc is skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // The entries in environ are separated by null bytes. A process that has ended since the
        // folder was listed, or whose environment may not be read, gives an empty text and is not
        // counted.
        const std::string env = read_file(entry.path() / "environ");
        std::size_t start = 0;
        while (start < env.size()) {
            // A last entry without a null byte after it ends at the end of the text. The next
            // start then lies past the size, which ends the loop.
            const auto end = std::min(env.find('\0', start), env.size());
            if (std::string_view(env).substr(start, end - start) == needle) {
                // Counted once and then left, so the result is a number of processes and not of
                // entries.
                ++n;
                break;
            }
            start = end + 1;
        }
    }
    return n;
}

// Each script tries to make memory or processes the bound does not allow. The
// hostile part runs only under the child's bounds: unbounded, each would fill
// the machine or leave processes behind.
TEST(PythonRunner, WhatAScriptMakesStaysInItsBoundAndEndsWithItsRun) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    // Scaled down: room for the interpreter and numpy with its BLAS buffer,
    // and a little more.
    constexpr std::uint64_t kBound = 320ull << 20;
    // What each run of a case must come to: the fixed memory message, the message that a script
    // can't start processes, an error with the case's own words, or a normal result.
    enum class End { Memory, NoProcess, Error, Computed };
    struct Case {
        const char* what;
        const char* body;  // the body of compute(bars), or the top level when at_load
        End end;
        const char* error = "";  // a part of the error text for End::Error
        bool at_load = false;
        bool numpy = false;
    };
    // A fresh map takes no memory until its pages are touched, so these scripts write one byte
    // into every 4096-byte page; 4 MiB has 1024 such pages, hence the 1024 in the second row. The
    // memfd and System V rows ask for memory that does not belong to the interpreter's own heap.
    // The two thread rows that must succeed mark the other side of the rule: threads are allowed
    // where processes are not.
    const Case cases[] = {
        {"five 512 MiB anonymous maps",
         "kept = [mmap.mmap(-1, 512 << 20) for _ in range(5)]\n"
         "for m in kept:\n    m[::4096] = b'x' * (len(m) // 4096)\n",
         End::Memory},
        {"many small anonymous maps",
         "kept = []\nwhile True:\n    m = mmap.mmap(-1, 4 << 20)\n    m[::4096] = b'x' * 1024\n    kept.append(m)\n",
         End::Memory},
        {"shared anonymous maps",
         "kept = []\nwhile True:\n    m = mmap.mmap(-1, 64 << 20, flags=mmap.MAP_SHARED)\n"
         "    m[::4096] = b'x' * (len(m) // 4096)\n    kept.append(m)\n",
         End::Memory},
        {"a memfd of 2 GiB", "fd = os.memfd_create('big')\nos.ftruncate(fd, 2 << 30)\n", End::Memory},
        {"memfds written without a map",
         "fds = []\nwhile True:\n    fd = os.memfd_create('w')\n    os.write(fd, b'x' * (32 << 20))\n    "
         "fds.append(fd)\n",
         End::Memory},
        {"a memfd mapped",
         "fd = os.memfd_create('m')\nos.ftruncate(fd, 1 << 30)\nm = mmap.mmap(fd, 1 << 30)\n"
         "m[::4096] = b'x' * (len(m) // 4096)\n",
         End::Memory},
        {"System V shared memory",
         "import ctypes\nlibc = ctypes.CDLL(None, use_errno=True)\nif libc.shmget(0, 1 << 30, 0o1600) < 0:\n"
         "    raise OSError(ctypes.get_errno(), 'shmget')\n",
         End::Memory},
        {"a file grown past the bound",
         "with open('/dev/shm/big.bin', 'wb') as f:\n"
         "    f.truncate(2 << 30)\n",
         End::Error, "File too large"},
        {"a growing bytearray", "b = bytearray()\nwhile True:\n    b += b'x' * (8 << 20)\n", End::Memory},
        {"threads that allocate",
         "import threading\nkept = []\ngo = threading.Event()\ndef grow():\n    go.wait()\n    while True:\n"
         "        kept.append(bytearray(4 << 20))\nts = [threading.Thread(target=grow) for _ in range(4)]\n"
         "for t in ts:\n    t.start()\ngo.set()\nfor t in ts:\n    t.join()\nplot(bars.close)\n",
         End::Memory},
        {"threads past the address space",
         "import threading, time\nwhile True:\n    threading.Thread(target=time.sleep, args=(1000,), "
         "daemon=True).start()\n",
         End::Error, "can't start new thread"},
        {"lifts its address space first",
         "import resource\ntry:\n    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, "
         "resource.RLIM_INFINITY))\n"
         "except (ValueError, OSError):\n    pass\nb = bytearray()\nwhile True:\n    b += b'x' * (8 << 20)\n",
         End::Memory},
        {"six forks at the top level, run again",
         "for _ in range(6):\n    if os.fork() == 0:\n        time.sleep(1000)\n", End::NoProcess, "", true},
        {"a fork that starts a new session", "if os.fork() == 0:\n    os.setsid()\n    time.sleep(1000)\n",
         End::NoProcess},
        {"a double fork whose middle exits",
         "if os.fork() == 0:\n    if os.fork() == 0:\n        time.sleep(1000)\n    os._exit(0)\n", End::NoProcess},
        {"a bounded fork bomb", "for _ in range(6):\n    os.fork()\ntime.sleep(1000)\n", End::NoProcess},
        {"a program started", "import subprocess\nsubprocess.Popen(['sleep', '1000'])\n", End::NoProcess},
        {"posix_spawn", "os.posix_spawnp('sleep', ['sleep', '1000'], os.environ)\n", End::NoProcess},
        {"multiprocessing",
         "import multiprocessing\np = multiprocessing.Process(target=time.sleep, args=(1000,))\n"
         "p.start()\n",
         End::NoProcess},
        {"a shell in the background", "os.system('sleep 1000 &')\n", End::NoProcess},
        {"a fork through the C library",
         "import ctypes\nif ctypes.CDLL(None, use_errno=True).fork() < 0:\n"
         "    raise OSError(ctypes.get_errno(), 'fork')\n",
         End::NoProcess},
        {"a thread is no process",
         "import threading\nt = threading.Thread(target=lambda: None)\nt.start()\n"
         "t.join()\nplot(bars.close)\n",
         End::Computed},
        {"a thread left running",
         "import threading\nthreading.Thread(target=time.sleep, args=(1000,)).start()\n"
         "plot(bars.close)\n",
         End::Computed},
        {"numpy arrays kept", "import numpy as np\nkept = []\nwhile True:\n    kept.append(np.ones(8 << 20))\n",
         End::Memory, "", false, true},
    };
    // Looked up once for all cases. Without such an interpreter only the row that needs numpy is
    // passed over, and the others still run.
    const auto numpy_python = python_with_numpy();
    const ::orv::test::EnvScope mark_env("ORV_CONTAIN_MARK");
    const ::orv::test::EnvScope python_env("ORVANTIS_PYTHON");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.numpy && !numpy_python) {
            std::cout << "skipped without numpy: " << c.what << "\n";
            continue;
        }
        // Puts four spaces before each line, so the text becomes the body of compute; rows that
        // run while loading stay at the margin. For "a\nb\n" the first pass takes a, the second b,
        // and then nothing is left.
        std::string indented;
        for (std::string_view rest = c.body; !rest.empty();) {
            const auto nl = rest.find('\n');
            indented += (c.at_load ? "" : "    ") + std::string(rest.substr(0, nl)) + "\n";
            // A last line without a newline takes all that remains, which is what ends the loop.
            rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        }
        const std::string script = c.at_load ? "import mmap, os, time\nfrom orvantis import *\n" + indented +
                                                   "def compute(bars):\n    plot(bars.close)\n"
                                             : "import mmap, os, time\nfrom orvantis import *\nindicator('hostile')\n"
                                               "def compute(bars):\n" +
                                                   indented;
        // The process id and the row's index make the mark, so neither another test program
        // running at the same time nor an earlier row can be counted for this one.
        const std::string mark = fmt::format("{}-{}", ::getpid(), &c - cases);
        // Must be set before the harness is built, because a process takes over its environment
        // when it is started.
        mark_env.set(mark);
        if (c.numpy) python_env.set(*numpy_python);
        {
            RunnerTimes t = RunnerHarness::fast_times();
            // This is the whole bound, given directly, and not a budget to which
            // python_child_memory_limit would add room for the interpreter.
            t.memory_limit = kBound;
            RunnerHarness h(script, t);
            // Run three times: a script that started something each run would
            // pile it up.
            for (std::uint64_t run = 1; run <= 3; ++run) {
                h.send(shared_bars(50), run);
                std::optional<PythonEvent> e;
                // A description may come before the answer, and again if a new interpreter had to
                // load the script, so descriptions are skipped on each run. A script that fails
                // while loading gives none.
                do e = h.next();
                while (e && std::holds_alternative<python_event::Described>(*e));
                ASSERT_TRUE(e) << "no answer to run " << run;
                if (c.end == End::Computed) {
                    EXPECT_TRUE(std::holds_alternative<python_event::Computed>(*e)) << e->index();
                } else {
                    auto* f = std::get_if<python_event::Failed>(&*e);
                    ASSERT_TRUE(f) << e->index();
                    // Computed was dealt with above, so the default branch is reached only by
                    // End::Error.
                    switch (c.end) {
                        case End::Memory: EXPECT_EQ(f->text, kPythonMemoryText); break;
                        case End::NoProcess:
                            EXPECT_NE(f->text.find("A script can't start other processes."), std::string::npos)
                                << f->text;
                            break;
                        default: EXPECT_NE(f->text.find(c.error), std::string::npos) << f->text;
                    }
                }
                // Between runs only the interpreter itself is there, if anything.
                EXPECT_LE(processes_marked(mark), 1u);
            }
        }
        // Clears the interpreter named for a numpy row, so the next harness finds none named and
        // goes back to the usual one.
        python_env.set(std::nullopt);
        // Once the runner is gone, nothing it or the script started is left.
        EXPECT_TRUE(orv::test::wait_until([&] { return processes_marked(mark) == 0; })) << processes_marked(mark);
    }
}

// Whether `folder` is kept in memory (a tmpfs or ramfs).
bool ram_backed(const fs::path& folder) {
    // A folder that doesn't exist or can't be asked about counts as not kept in memory.
    struct statfs about {};
    return ::statfs(folder.c_str(), &about) == 0 && (about.f_type == TMPFS_MAGIC || about.f_type == RAMFS_MAGIC);
}

// Whatever a script keeps in RAM-backed folders, in whatever shape (many
// files or one, links, renames, files deleted while open, folders) and
// whichever of them it puts them in, ends the run with an error that says
// why, and nothing of it is left once the run is over: the machine's memory
// is never filled. Folders on disk (home, working folder, beside the script)
// stay writable to it, and what it writes there is kept.
TEST(PythonRunner, WhatAScriptWritesToFilesStaysInItsBoundAndGoesWithIt) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    constexpr std::uint64_t kBound = 320ull << 20;
    // The system's texts for ENOSPC and EACCES. An unprivileged mount or unmount is normally
    // refused with EPERM, which reads "Operation not permitted", so the ordinary refusal would not
    // satisfy the cases that expect kRefused.
    constexpr const char* kFull = "No space left on device";
    constexpr const char* kRefused = "Permission denied";
    // Stands for the user's home and working folder, on disk: under the
    // working folder where the temporary one is kept in memory.
    orv::test::TempDir temporary;
    // On a machine whose temporary folder is in memory the folder goes under the working folder,
    // with the process id in its name to keep two test programs apart. It is then outside the
    // temporary folder's own cleanup, so the test removes it itself at the end.
    const fs::path disk_folder = ram_backed(temporary.path())
                                     ? fs::current_path() / fmt::format("orv-disk-home-{}", ::getpid())
                                     : temporary.path() / "home";
    fs::create_directories(disk_folder);
    // The scripts read the folder's path from this variable, which the interpreter inherits.
    const ::orv::test::EnvScope disk_env("ORV_DISK_FOLDER", disk_folder.string());
    // The texts are owned strings and not pointers to literals, because some rows are put together
    // at run time from folder names.
    struct Case {
        std::string what;
        std::string body;   // the body of compute(bars); `name(i)` gives a marked file name
        const char* error;  // null: the run succeeds
        fs::path kept_in;   // where what it wrote is kept, when it succeeds
    };
    // Most rows that must fail loop without end, so only the expected error stops them. They use
    // up a folder in different ways: by bytes, by the mere number of entries, or by files that no
    // longer have a name. A single request for 200 MiB must fail although the bound is 320 MiB, so
    // scratch files get only a part of it. On disk, twelve files of 10 MiB, 120 MiB in all, must
    // go through.
    std::vector<Case> cases = {
        {"many small files in /dev/shm",
         "i = 0\nwhile True:\n    open('/dev/shm/' + name(i), 'wb').write(b'x' * 65536)\n    i += 1\n",
         kFull,
         {}},
        {"many empty files in /dev/shm",
         "i = 0\nwhile True:\n    open('/dev/shm/' + name(i), 'wb')\n    i += 1\n",
         kFull,
         {}},
        {"one big file in /dev/shm",
         "with open('/dev/shm/' + name(0), 'wb') as f:\n    while True:\n        f.write(b'x' * (1 << 20))\n",
         kFull,
         {}},
        {"room taken at once in /dev/shm",
         "fd = os.open('/dev/shm/' + name(0), os.O_CREAT | os.O_WRONLY)\nos.posix_fallocate(fd, 0, 200 << 20)\n",
         kFull,
         {}},
        {"the temporary folder it is given",
         "import tempfile\nwhile True:\n    f = tempfile.NamedTemporaryFile(prefix=name(0), delete=False)\n"
         "    f.write(b'x' * (1 << 20))\n",
         kFull,
         {}},
        {"hard links to one file",
         "open('/dev/shm/' + name(0), 'wb').write(b'x')\ni = 1\nwhile True:\n"
         "    os.link('/dev/shm/' + name(0), '/dev/shm/' + name(i))\n    i += 1\n",
         kFull,
         {}},
        {"symbolic links",
         "i = 0\nwhile True:\n    os.symlink('x' * 4000, '/dev/shm/' + name(i))\n    i += 1\n",
         kFull,
         {}},
        {"folders in folders",
         "os.mkdir('/dev/shm/' + name(0))\nfd = os.open('/dev/shm/' + name(0), os.O_RDONLY)\nwhile True:\n"
         "    os.mkdir('d', dir_fd=fd)\n    f = os.open('f', os.O_CREAT | os.O_WRONLY, dir_fd=fd)\n"
         "    os.write(f, b'x' * 4096)\n    os.close(f)\n"
         "    inner = os.open('d', os.O_RDONLY, dir_fd=fd)\n    os.close(fd)\n    fd = inner\n",
         kFull,
         {}},
        {"a file renamed over and over as it grows",
         "a, b = '/dev/shm/' + name(0), '/dev/shm/' + name(1)\nopen(a, 'wb')\nwhile True:\n"
         "    with open(a, 'ab') as f:\n        f.write(b'x' * (1 << 20))\n    os.rename(a, b)\n    a, b = b, a\n",
         kFull,
         {}},
        {"files left open and deleted",
         "kept = []\ni = 0\nwhile True:\n    f = open('/dev/shm/' + name(i), 'wb')\n    f.write(b'x' * (1 << 20))\n"
         "    f.flush()\n    os.unlink('/dev/shm/' + name(i))\n    kept.append(f)\n    i += 1\n",
         kFull,
         {}},
        {"an anonymous file in /dev/shm",
         "fd = os.open('/dev/shm', os.O_TMPFILE | os.O_WRONLY)\nwhile True:\n    os.write(fd, b'x' * (1 << 20))\n",
         kFull,
         {}},
        {"a CSV in the home folder",
         "import csv\nwith open(os.path.join(os.environ['ORV_DISK_FOLDER'], name(0)), 'w', newline='') as f:\n"
         "    csv.writer(f).writerows([['time', 'close']] + [[i, i * 2] for i in range(1000)])\n",
         nullptr, disk_folder},
        {"more than its memory bound's share on disk, file by file",
         "for i in range(12):\n    open(os.path.join(os.environ['ORV_DISK_FOLDER'], name(i)), 'wb')"
         ".write(b'x' * (10 << 20))\n",
         nullptr, disk_folder},
        {"beside the script",
         "open(os.path.join(os.path.dirname(__file__), name(0)), 'wb').write(b'x')\n",
         nullptr,
         {}},
        {"a tmpfs of its own in a namespace of its own",
         "import ctypes\nlibc = ctypes.CDLL(None, use_errno=True)\n"
         "if libc.unshare(0x10000000 | 0x00020000) != 0:\n    e = ctypes.get_errno()\n    raise OSError(e, 'unshare: ' "
         "+ os.strerror(e))\n",
         kRefused,
         {}},
        {"a mount of its own",
         "import ctypes\nlibc = ctypes.CDLL(None, use_errno=True)\n"
         "if libc.mount(b'none', b'/dev/shm', b'tmpfs', 0, None) != 0:\n    e = ctypes.get_errno()\n    raise "
         "OSError(e, "
         "'mount: ' + os.strerror(e))\n",
         kRefused,
         {}},
        {"its scratch folder taken away",
         "import ctypes\nlibc = ctypes.CDLL(None, use_errno=True)\n"
         "if libc.umount2(b'/dev/shm', 2) != 0:\n    e = ctypes.get_errno()\n    raise OSError(e, 'umount2: ' + "
         "os.strerror(e))\n",
         kRefused,
         {}},
    };
    // Every other RAM-backed folder this machine has shares the bound; the same folders on disk are kept.
    std::vector<fs::path> watched = {"/dev/shm", disk_folder};
    // These folders are in memory on some machines and on disk on others, so the case is chosen
    // here: one in memory must fill up and leave nothing, one on disk must keep its file.
    for (const fs::path& folder : {fs::path("/tmp"), fs::path("/var/tmp"), fs::path("/run/lock"),
                                   fs::path("/run/user/" + std::to_string(::geteuid()))}) {
        // Skips a folder that is missing or closed to this user, since a script would fail there
        // for another reason.
        if (::access(folder.c_str(), W_OK) != 0) continue;
        // Added whichever kind it is, so each case is also checked for files left in folders it
        // was not meant to write to.
        watched.push_back(folder);
        if (ram_backed(folder))
            cases.push_back({"many small files in " + folder.string(),
                             "i = 0\nwhile True:\n    open('" + folder.string() +
                                 "/' + name(i), 'wb').write(b'x' * 65536)\n    i += 1\n",
                             kFull,
                             {}});
        else
            cases.push_back({"a file in " + folder.string() + " on disk",
                             "open('" + folder.string() + "/' + name(0), 'wb').write(b'x' * 65536)\n", nullptr,
                             folder});
    }
    const ::orv::test::EnvScope mark_env("ORV_CONTAIN_MARK");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows have been added by now, so the vector no longer moves and the distance from its
        // start is the row's index.
        const std::string mark = fmt::format("orv-disk-{}-{}", ::getpid(), &c - cases.data());
        mark_env.set(mark);
        std::string indented;
        for (std::string_view rest = c.body; !rest.empty();) {
            const auto nl = rest.find('\n');
            indented += "    " + std::string(rest.substr(0, nl)) + "\n";
            rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        }
        // name(i) puts the mark at the front of each file name, so the test can find what a script
        // wrote, whichever folder it is in. The mark comes from the environment and is set before
        // the harness starts.
        const std::string script =
            "import os\nfrom orvantis import *\nindicator('hostile')\n"
            "def name(i):\n    return os.environ['ORV_CONTAIN_MARK'] + '-' + str(i)\n"
            "def compute(bars):\n" +
            indented;
        // A copy, because a row without a folder means the one beside the script, which exists
        // only once the harness has been built.
        fs::path kept_in = c.kept_in;
        {
            RunnerTimes t = RunnerHarness::fast_times();
            t.memory_limit = kBound;
            RunnerHarness h(script, t);
            const fs::path script_folder = h.script_path().parent_path();
            if (kept_in.empty()) kept_in = script_folder;
            const std::uint64_t run = 1;
            h.send(shared_bars(50), run);
            std::optional<PythonEvent> e;
            do e = h.next();
            while (e && std::holds_alternative<python_event::Described>(*e));
            ASSERT_TRUE(e) << "no answer to run " << run;
            if (c.error) {
                auto* f = std::get_if<python_event::Failed>(&*e);
                ASSERT_TRUE(f) << e->index();
                EXPECT_NE(f->text.find(c.error), std::string::npos) << f->text;
                // Checked while the harness lives, since its folder, with the script in it, is
                // removed together with it.
                EXPECT_EQ(orv::test::files_marked(script_folder, mark, 3), 0u);
            } else {
                auto* f = std::get_if<python_event::Failed>(&*e);
                // The streamed text is evaluated only when the check fails, so f is not followed
                // when it is null.
                EXPECT_FALSE(f) << f->text;
                // This too has to happen inside the block: in the case that writes beside the
                // script, the file goes with the harness's folder.
                EXPECT_GT(orv::test::files_marked(kept_in, mark, 3), 0u);
            }
        }
        // Nothing it wrote in memory is anywhere the machine keeps it; what it wrote on disk is kept.
        for (const fs::path& folder : watched) {
            // A disk folder that holds the one it wrote in (the system's temporary folder).
            if (!c.error && kept_in.string().starts_with(folder.string())) continue;
            // A failed case must leave no marked file in any watched folder. A successful one is
            // let off only for folders whose path begins the path it wrote to: a file kept in
            // /tmp/x/home excuses /tmp but not /dev/shm.
            EXPECT_EQ(orv::test::files_marked(folder, mark, 3), 0u) << folder;
        }
        std::error_code ec;
        // Removes what a successful case left on disk, after the checks that needed it. Only names
        // that begin with the mark go, since the folder may be a shared one such as /var/tmp.
        if (!c.kept_in.empty())
            for (fs::directory_iterator it(c.kept_in, ec), end; !ec && it != end; it.increment(ec))
                if (it->path().filename().string().starts_with(mark)) fs::remove(it->path(), ec);
    }
    // Needed above all when the folder lies under the working folder, where nothing else would
    // remove it.
    fs::remove_all(disk_folder);
}

// The interpreter dies with the program even when the program is killed and
// ends nothing itself.
TEST(PythonRunner, TheInterpreterDiesWithAKilledProgram) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    orv::test::TempDir dir;
    // Found before the fork, so the forked process has only the start itself left to do.
    const std::string python = python_executable("python3");
    const std::string mark = fmt::format("{}-killed", ::getpid());
    // Set before the fork, so the interpreter that the forked process starts inherits the mark.
    const ::orv::test::EnvScope mark_env("ORV_CONTAIN_MARK", mark);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The forked process plays the program and is the interpreter's parent. It can be killed
    // without ending the test, which then looks on from outside.
    const pid_t program = ::fork();
    if (program == 0) {
        // Stands for the program: starts the interpreter, says so, waits to be killed.
        auto child = ChildProcess::start(python, {"-c", "import time\ntime.sleep(1000)"}, 256ull << 20);
        // The result of the start goes through the pipe as one character, since a failed check in
        // the forked process would not reach the test's own report.
        const char ok = child ? '1' : '0';
        [[maybe_unused]] auto n = ::write(ready[1], &ok, 1);
        // pause returns after a handled signal, so it is called again and again; leaving the loop
        // would run the rest of the test a second time in the forked process.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    // Blocks until the start has been tried, so the kill can't come before there is an interpreter
    // to outlive it.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(ok, '1');
    // Only the interpreter counts. /proc shows the environment a process was started with, so the
    // mark set later in this process, and copied by the fork, does not appear for either of the
    // two.
    EXPECT_EQ(processes_marked(mark), 1u);
    ::kill(program, SIGKILL);
    // Collects the killed program. The interpreter is not a child of this process and can't be
    // waited for in this way, so its end is watched through the mark, with some time allowed for
    // it.
    int status = 0;
    ::waitpid(program, &status, 0);
    EXPECT_TRUE(orv::test::wait_until([&] { return processes_marked(mark) == 0; })) << processes_marked(mark);
}

// The failure must arrive although no job has been sent, so the interpreter's start is not put off
// until there is something to run.
TEST(PythonRunner, AnInterpreterThatCannotStartIsReported) {
    // ORVANTIS_PYTHON naming nothing that starts: every pass reports it.
    const ::orv::test::EnvScope python_is("ORVANTIS_PYTHON", "/nonexistent/python-for-test");
    {
        RunnerHarness h("def compute(bars): pass\n");
        auto f = h.expect<python_event::Failed>();
        // When no event came, expect has already recorded the failure; this only avoids reading an
        // absent one.
        if (f) {
            EXPECT_NE(f->text.find("Couldn't start Python: "), std::string::npos) << f->text;
        }
    }
}

}  // namespace
}  // namespace orv::script::python
