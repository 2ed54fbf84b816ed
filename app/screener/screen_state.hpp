// What the screener keeps between frames: its setup, the rows of the latest
// run, the run's request ids and the channel its pool jobs answer on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screener/screen_setup.hpp"
#include "base/channel.hpp"
#include "core/symbol.hpp"

namespace orv::app {

struct ScreenRow {
    core::Symbol symbol;
    std::optional<std::string> error;
    std::map<ScreenField, double> values;
    bool done = false;
};

// One job's answer; `row` is the universe position it was measured for.
struct ScreenResult {
    std::string symbol;
    std::optional<std::string> error;
    std::map<ScreenField, double> values;
    std::uint64_t run = 0;
    std::uint64_t row = 0;
};

struct ScreenSort {
    ScreenField column = ScreenField::Change;
    bool descending = true;
    friend bool operator==(const ScreenSort&, const ScreenSort&) = default;
};

struct ScreenPool;  // the jobs in flight (screen_run.cpp)
struct PineColumn;  // a Pine column compiled once for a run (screen_worker.hpp)

// Run r numbers its requests from kScreenIdFirst + r × 10,000, and a universe
// longer than that widens its own window, so every position has an id.
inline constexpr std::uint64_t kScreenIdBase = std::uint64_t(1) << 40;
inline constexpr std::uint64_t kScreenIdEnd = std::uint64_t(1) << 41;
inline constexpr std::uint64_t kScreenRunIds = 10'000;

struct ScreenerState {
    ScreenerState();
    ScreenSetup setup = screen_setup_default();
    bool setup_loaded = false;
    // The stored setup didn't read and couldn't be kept aside: it is not written over.
    bool held = false;
    // The setup as last read or written under "screener": a change is saved once.
    std::optional<ScreenSetup> saved;
    std::vector<ScreenRow> rows;
    // Grows with every change to `rows`: the table filters and sorts them again only then.
    std::uint64_t rows_revision = 0;
    std::string status;
    std::uint64_t run = 0;
    std::uint64_t id_base = kScreenIdBase;
    std::uint64_t id_count = 0;  // ids of the latest run: [id_base, id_base + id_count)
    std::uint64_t next_id = kScreenIdBase + kScreenRunIds;
    std::uint64_t pending = 0;
    ScreenSort sort;
    base::Sender<ScreenResult> results_tx;
    base::Receiver<ScreenResult> results_rx;
    std::shared_ptr<ScreenPool> pool;
    // The latest run's compiled Pine column, keyed by the file and its text.
    std::shared_ptr<PineColumn> pine;
};

}  // namespace orv::app
