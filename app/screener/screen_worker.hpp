// One screener job: the bars of one symbol in, one row of column values out.
// Pure computation; it runs on the pool and touches no interface state.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/screener/screen_state.hpp"
#include "core/timeframe.hpp"
#include "pine/compile.hpp"
#include "series/bar.hpp"
#include "series/study.hpp"

namespace orv::app {

// A Pine column shared by every job of a run: compiled by the first job that
// needs it, then only read.
struct PineColumn {
    std::string source;
    std::string name;
    pine::CompileEnv env;  // the libraries; each job sets its own symbol
    std::once_flag once;
    std::shared_ptr<const pine::CompiledScript> script;
    std::shared_ptr<const series::BuiltinEntry> entry;
    std::string error;  // "Line <n>: <message>" when it failed
};

struct ScreenScriptJob {
    struct Builtin {
        const series::BuiltinEntry* entry = nullptr;
        series::Inputs inputs;
        std::uint64_t plot = 0;
    };
    struct Pine {
        std::shared_ptr<PineColumn> column;
        pine::ScriptSymbol symbol;
        std::uint64_t plot = 0;
    };
    std::variant<std::monostate, Builtin, Pine> kind;
};

struct ScreenJob {
    std::variant<std::vector<series::Bar>, std::string> bars;
    base::Sender<ScreenResult> results;
    std::string symbol_id;
    std::string time_zone;
    ScreenScriptJob script;
    core::Timeframe timeframe;
    std::shared_ptr<const std::function<void()>> repaint;
    std::uint64_t run = 0;
    std::uint64_t row = 0;
};

inline constexpr const char* kNoBarsCameBack = "No bars came back.";
inline constexpr const char* kScriptCrashed = "The script crashed.";
// A column file in another language than Pine ({} is its name).
inline constexpr const char* kColumnNotPine = "The screener's script column runs Pine scripts; {} isn't one.";
// A fault outside the script names where it happened, with the fault's own words.
inline constexpr const char* kColumnsCrashed = "Measuring the columns crashed: {}";

// The values of columns 0 to 11 over bars oldest first (at least one).
std::map<ScreenField, double> measure_columns(std::span<const series::Bar> bars, std::span<const std::uint8_t> flags,
                                              core::Timeframe tf);
using ColumnMeasure = std::map<ScreenField, double> (*)(std::span<const series::Bar>, std::span<const std::uint8_t>,
                                                        core::Timeframe);
// The worker's whole answer, without sending it; `measure` computes columns 0 to 11.
ScreenResult screen_job_result(const ScreenJob& job, ColumnMeasure measure = &measure_columns);
// The pool job: computes, sends one result, asks for a repaint.
void screener_worker(ScreenJob job);

}  // namespace orv::app
