// The logo threads behind the interface's logo store: one "logos" thread
// answers from the built-in sets and the disk cache, four "logos-net"
// threads look everything else up online, cache the answer and render it.
// Answers go to a delivery function that any of them may call.
#pragma once

#include "base/clock.hpp"
#include "core/symbol.hpp"
#include "data/logos/logo_raster.hpp"
#include "data/logos/logo_resolve.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::data {

struct LogoJob {
    std::string key;
    core::Symbol symbol;
};

struct LogoWorkerConfig {
    std::filesystem::path folder;  // the logo cache folder
    bool demo = false;             // answer from the built-in sets and the cache only
    LogoHosts hosts;
    // Document -> picture; none when it cannot be rendered. Called on the logo threads.
    std::function<std::optional<LogoRaster>(std::string_view)> render;
    // Every answer, from any logo thread; none: the key has no picture in this run.
    std::function<void(std::string key, std::optional<LogoRaster>)> deliver;
    // A built-in document for a key; none when the key is not built in.
    std::function<std::optional<std::string>(std::string_view)> builtin;
    const base::Clock* clock = nullptr;  // null: the system clock
};

// The built-in document of a key or, for "co-bse-<t>", of "co-nse-<t>".
std::optional<std::string> builtin_logo_document(
    const std::function<std::optional<std::string>(std::string_view)>& builtin, std::string_view key);

// Starts the five threads (detached: they end once the queues are closed and
// their current job is done) and creates the cache folder.
class LogoWorkers {
public:
    explicit LogoWorkers(LogoWorkerConfig config);
    ~LogoWorkers();
    LogoWorkers(const LogoWorkers&) = delete;
    LogoWorkers& operator=(const LogoWorkers&) = delete;

    // Queues a job; false once the workers are closing.
    bool submit(LogoJob job);

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace orv::data
