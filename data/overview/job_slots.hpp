// At most one job of a kind at a time: a request that comes while its kind
// runs waits in the kind's one slot, where a later request replaces it, and
// starts when the running job ends. Superseded requests are never run: their
// askers only take the answer to their latest request.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orv::data {

class JobSlots : public std::enable_shared_from_this<JobSlots> {
public:
    using Job = std::function<void()>;
    // Starts a named thread for a job; false when none could be started.
    using Starter = std::function<bool(const std::string& name, std::function<void()> body)>;

    explicit JobSlots(Starter starter);

    // Runs `job` now when nothing of `kind` runs, else keeps it as the kind's
    // next job, replacing (and returning) one that was waiting. `refused` runs
    // when no thread could be started for it.
    void submit(std::uint32_t kind, std::string thread_name, Job job, Job refused);
    // Jobs of the kind running or waiting (tests).
    int pending(std::uint32_t kind) const;

private:
    struct Waiting {
        std::string name;
        Job job;
        Job refused;
    };
    struct Kind {
        bool running = false;
        std::optional<Waiting> next;
    };
    void start(std::uint32_t kind, Waiting w);
    void finished(std::uint32_t kind);

    Starter starter_;
    mutable std::mutex m_;
    std::map<std::uint32_t, Kind> kinds_;
};

}  // namespace orv::data
