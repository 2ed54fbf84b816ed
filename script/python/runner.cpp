#include "script/python/runner.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/regular_file.hpp"
#include "base/thread.hpp"
#include "core/scripts_tree.hpp"
#include "script/python/jobs_closed.hpp"
#include "script/python/kit_files.hpp"
#include "script/value.hpp"
#include "series/display_text.hpp"

namespace orv::script::python {

namespace fs = std::filesystem;

std::optional<std::string> find_python_interpreter() {
    if (const char* env = std::getenv("ORVANTIS_PYTHON")) {
        std::string v(env);
        if (utf8_sanitize(v) == v) return v;
    }
    for (const char* name : {"python3", "python"})
        if (program_answers_version(name)) return std::string(name);
    return std::nullopt;
}

std::expected<void, std::string> install_kit(const fs::path& root, const fs::path& kit_dir) {
    for (const auto& f : kit_files()) {
        const fs::path path = kit_dir / f.name;
        if (auto held = base::read_own_file(root, path, f.text.size()); held && *held == f.text) continue;
        // Written beside and renamed over, so a runner importing the kit
        // never sees half a file; whatever else stands at the name (a link,
        // a pipe, a folder) is refused in words.
        base::WriteOptions options;
        options.temp_name = fmt::format(".{}.tmp", f.name);
        options.make_root = true;  // the folder the kit is installed in, made on first use
        if (auto written = base::write_own_file(root, path, f.text, options); !written)
            return std::unexpected(fmt::format("{}: {}", path.string(), written.error()));
    }
    return {};
}

namespace {

// A child's words reach the window cut to what it shows: an error as any
// failure's words, a log as the tail the logs pane keeps.
python_event::Failed failed_event(std::string_view text) { return {series::display_text(text)}; }
python_event::Log log_event(std::string_view text) { return {std::string(series::script_log_tail(text))}; }

class Runner {
public:
    Runner(const fs::path& script, const fs::path& folder, const fs::path& python_dir, base::Receiver<PythonJob>& jobs,
           const base::Sender<PythonEvent>& events, const RepaintCallback& repaint, RunnerTimes times)
        : script_(script),
          folder_(folder),
          python_dir_(python_dir),
          jobs_(jobs),
          events_(events),
          repaint_(repaint),
          times_(times),
          closed_(jobs) {}

    void run() {
        auto interpreter = find_python_interpreter();
        if (!interpreter) {
            send(python_event::Failed{
                "Python isn't installed (or isn't on the PATH). Install Python 3 to run Python scripts."});
            return;
        }
        const fs::path kit = python_dir_ / "orvantis";
        if (auto r = install_kit(python_dir_, kit); !r) {
            send(failed_event(fmt::format("Couldn't set up the Python SDK: {}", r.error())));
            return;
        }
        interpreter_ = python_executable(*interpreter);
        runner_path_ = kit / "_runner.py";
        last_modified_ = core::script_modified_time(folder_, script_);
        while (pass()) {}
    }

private:
    // One pass of the loop; false when the job channel is closed.
    bool pass() {
        std::optional<PythonJob> job;
        auto status = jobs_.recv_for(times_.job_wait, job);
        if (status == base::RecvStatus::Disconnected) return false;
        if (job)
            while (auto newer = jobs_.try_recv()) job = std::move(newer);
        bool changed = false;
        if (auto m = core::script_modified_time(folder_, script_); m != last_modified_) {
            last_modified_ = m;
            described_ = false;
            changed = true;
        }
        if (!process_) {
            auto started =
                ChildProcess::start(interpreter_, {"-u", runner_path_.string(), script_.string()}, times_.memory_limit);
            if (!started) {
                send(failed_event(fmt::format("Couldn't start Python: {}", started.error())));
                wait_or_close(times_.start_retry);
                return !jobs_.disconnected();
            }
            process_.emplace(std::move(*started));
        }
        if (!described_) {
            auto reply = exchange(describe_request(), times_.describe_limit);
            if (!reply) {
                if (reply.error().empty()) return false;  // the script was removed
                send(failed_event(fmt::format("Python stopped: {}", reply.error())));
                process_.reset();
                return true;
            }
            if (!reply->log.empty()) send(log_event(reply->log));
            if (reply->ok && reply->meta) {
                send(python_event::Described{*reply->meta});
                described_ = true;
            } else {
                send(failed_event(reply->error ? *reply->error : "The script didn't load."));
            }
        }
        if (!job && changed && last_job_) {
            job = std::move(last_job_);
            last_job_.reset();
        }
        if (!job) return true;
        if (!process_) {
            // The script ran out of memory while loading: running it again in
            // a fresh child would only do the same, so the job waits for the
            // next change of the file.
            last_job_ = std::move(job);
            return true;
        }
        static const std::vector<series::Bar> kNoBars;
        const auto& bars = job->bars ? *job->bars : kNoBars;
        auto reply = exchange(run_request(job->inputs, bars), times_.reply_limit);
        if (!reply) {
            if (reply.error().empty()) return false;
            send(failed_event(fmt::format("Python stopped: {}", reply.error())));
            process_.reset();
        } else {
            if (!reply->log.empty()) send(log_event(reply->log));
            if (reply->ok && reply->meta && reply->out)
                send(python_event::Computed{*reply->meta, std::move(*reply->out), job->seq, bars.size()});
            else send(failed_event(reply->error ? *reply->error : "The script failed."));
        }
        last_job_ = std::move(job);
        return true;
    }

    // The reply, or an error text; an empty text means the job channel closed
    // while the child was busy (the child is ended then).
    std::expected<Reply, std::string> exchange(const std::string& request, std::chrono::milliseconds limit) {
        auto reply = exchange_once(request, limit);
        // What a script kept stays in the modules it reached, so a child that
        // ran out serves no further request: the next one gets a fresh child.
        if (reply && reply->error && *reply->error == kPythonMemoryText) process_.reset();
        // Nor does one where threads of the script still run: they end with
        // it, so nothing a script started outlives its run.
        if (reply && reply->threads) process_.reset();
        return reply;
    }

    // The memory answer for a child that ended for lack of memory: the kit
    // could not even answer, or the system ended it (SIGKILL from the
    // out-of-memory killer; the runner kills only children it dropped).
    std::optional<Reply> out_of_memory_end() {
        const auto status = process_->ended_status(std::chrono::seconds(1));
        if (!status) return std::nullopt;
        const bool out_of_memory = (WIFEXITED(*status) && WEXITSTATUS(*status) == kKitOutOfMemoryExit) ||
                                   (WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
        if (!out_of_memory) return std::nullopt;
        Reply r;
        r.error = std::string(kPythonMemoryText);
        return r;
    }

    std::expected<Reply, std::string> exchange_once(const std::string& request, std::chrono::milliseconds limit) {
        if (auto w = process_->write_all(request + "\n"); !w) {
            if (auto oom = out_of_memory_end()) return *oom;
            return std::unexpected(w.error());
        }
        // Woken by the stop; asked every 100 ms only where no pipe could be made.
        std::function<bool()> cancelled;
        if (closed_.fd() < 0) cancelled = [this] { return jobs_.disconnected(); };
        auto line = process_->read_line(std::chrono::steady_clock::now() + limit, times_.max_reply_bytes, cancelled,
                                        closed_.fd());
        if (!line) {
            using F = ChildProcess::ReadFailure;
            switch (line.error().kind) {
                case F::Cancelled: process_.reset(); return std::unexpected(std::string());
                case F::TimedOut:
                    return std::unexpected(
                        fmt::format("the script took longer than {} seconds to answer", limit.count() / 1000.0));
                case F::TooLong:
                    return std::unexpected(fmt::format("a reply was longer than {} MiB", times_.max_reply_bytes >> 20));
                case F::Ended:
                    if (auto oom = out_of_memory_end()) return *oom;
                    return std::unexpected(line.error().text);
                default: return std::unexpected(line.error().text);
            }
        }
        if (utf8_sanitize(*line) != *line) return std::unexpected(std::string("the reply was not valid UTF-8"));
        return decode_reply(*line);
    }

    void wait_or_close(std::chrono::milliseconds d) {
        const auto until = std::chrono::steady_clock::now() + d;
        if (closed_.fd() >= 0) {
            for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
                pollfd p{closed_.fd(), POLLIN, 0};
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
                const int r = ::poll(&p, 1, int(std::min<long long>(left, 1LL << 30)));
                if (r > 0 || (r < 0 && errno != EINTR)) return;
            }
            return;
        }
        while (std::chrono::steady_clock::now() < until && !jobs_.disconnected())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    void send(PythonEvent e) {
        if (events_.send(std::move(e)) && repaint_ && *repaint_) (*repaint_)();
    }

    fs::path script_;
    fs::path folder_;  // the scripts folder the script lies in
    fs::path python_dir_;
    base::Receiver<PythonJob>& jobs_;
    const base::Sender<PythonEvent>& events_;
    const RepaintCallback& repaint_;
    RunnerTimes times_;
    std::string interpreter_;
    fs::path runner_path_;
    std::optional<ChildProcess> process_;
    bool described_ = false;
    std::optional<fs::file_time_type> last_modified_;
    std::optional<PythonJob> last_job_;
    JobsClosed closed_;
};

}  // namespace

void run_python(const fs::path& script, const fs::path& python_dir, base::Receiver<PythonJob>& jobs,
                const base::Sender<PythonEvent>& events, const RepaintCallback& repaint, RunnerTimes times,
                const fs::path& scripts_folder) {
    Runner(script, scripts_folder.empty() ? script.parent_path() : scripts_folder, python_dir, jobs, events, repaint,
           times)
        .run();
}

void start_python_runner(base::Sender<PythonEvent> events, base::Receiver<PythonJob> jobs, fs::path script,
                         fs::path python_dir, RepaintCallback repaint, RunnerTimes times, fs::path scripts_folder) {
    try {
        base::NamedThread t("python", [events = std::move(events), jobs = std::move(jobs), script = std::move(script),
                                       python_dir = std::move(python_dir), repaint = std::move(repaint), times,
                                       scripts_folder = std::move(scripts_folder)]() mutable {
            run_python(script, python_dir, jobs, events, repaint, times, scripts_folder);
        });
        t.detach();
    } catch (...) {
        // A thread that can't start leaves the script without results; nothing more to do.
    }
}

}  // namespace orv::script::python
