// Compiles a Pine file, runs it over bars from a CSV file (time, open, high,
// low, close, volume) and prints every plot as CSV, then a strategy's trades,
// then the drawings it left, then the compile or run error if any.
//
//   pine_run <script.pine> <bars.csv> [--tf 60|1D|...] [--symbol EX:TICKER] [--type stock] [--zone IANA]
//            [--copies N]
//
// With --copies, N copies of the script run at once, each on its own thread
// as the charts of a layout run them, and only each copy's error is printed:
// a driver for what many scripts cost one process.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/trade_csv.hpp"
#include "pine/compile.hpp"
#include "pine/drawing_text.hpp"
#include "pine/run.hpp"
#include "pine/strategy_broker.hpp"
#include "pine/timeframe_text.hpp"
#include "series/profile.hpp"

namespace {

using namespace orv;

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

std::vector<series::Bar> read_bars(const std::string& text) {
    std::vector<series::Bar> bars;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || !(std::isdigit(static_cast<unsigned char>(line[0])) || line[0] == '-')) continue;
        series::Bar b;
        char* p = line.data();
        b.time = std::strtoll(p, &p, 10);
        double* fields[] = {&b.open, &b.high, &b.low, &b.close, &b.volume};
        for (double* f : fields) {
            if (*p == ',') ++p;
            *f = std::strtod(p, &p);
        }
        bars.push_back(b);
    }
    return bars;
}

std::string csv_cell(std::string s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pine_run <script.pine> <bars.csv> [--tf 1D] [--symbol EX:TICKER]\n");
        return 2;
    }
    std::string tf_text = "1D";
    int copies = 0;
    pine::CompileEnv env;
    env.symbol.ticker_id = "TEST:DEMO";
    env.symbol.type = "crypto";
    env.symbol.timezone = "UTC";
    env.symbol.mintick = 0.01;
    for (int k = 3; k + 1 < argc; k += 2) {
        const std::string opt = argv[k];
        if (opt == "--tf") tf_text = argv[k + 1];
        else if (opt == "--symbol") env.symbol.ticker_id = argv[k + 1];
        else if (opt == "--type") env.symbol.type = argv[k + 1];
        else if (opt == "--zone") env.symbol.timezone = argv[k + 1];
        else if (opt == "--copies") copies = std::atoi(argv[k + 1]);
    }
    std::string source, csv;
    if (!read_file(argv[1], source) || !read_file(argv[2], csv)) {
        std::fprintf(stderr, "pine_run: can't read the input files\n");
        return 2;
    }
    const auto tf = pine::parse_timeframe(tf_text);
    if (!tf) {
        std::fprintf(stderr, "pine_run: bad timeframe %s\n", tf_text.c_str());
        return 2;
    }
    auto compiled = pine::compile_script(source, "script", env);
    if (!compiled) {
        std::cout << "error: " << pine::pine_error_fmt(compiled.error()) << "\n";
        return 0;
    }
    const auto& script = *compiled->script;
    const std::vector<series::Bar> bars = read_bars(csv);
    if (copies > 0) {
        std::vector<std::string> errors(static_cast<std::size_t>(copies));
        std::vector<std::thread> threads;
        for (int c = 0; c < copies; ++c) {
            threads.emplace_back([&, c] {
                auto copy = pine::pine_runtime_new(compiled->script, series::Inputs{});
                copy->time_limit_ms = 600'000;
                series::StepOutputs copy_out;
                copy_out.resize(script.plots.size(), script.fills.size());
                for (std::size_t i = 0; i < bars.size() && !copy->error; ++i) {
                    copy_out.reset();
                    copy->step(series::BarCtx{i, bars.size(), bars[i], tf->count, tf->unit, false, false, false},
                               copy_out);
                }
                if (copy->error) errors[std::size_t(c)] = pine::run_error_text(*copy->error);
            });
        }
        for (auto& t : threads) t.join();
        for (int c = 0; c < copies; ++c) std::cout << "copy " << c << ": " << errors[std::size_t(c)] << "\n";
        return 0;
    }
    auto rt = pine::pine_runtime_new(compiled->script, series::Inputs{});
    // A golden run checks what a script computes: the wall-clock limit would make
    // its output depend on how busy the machine is (the loop and memory limits stay).
    rt->time_limit_ms = 600'000;

    std::cout << "time";
    for (const auto& p : script.plots) std::cout << "," << csv_cell(p.title);
    std::cout << "\n";
    series::StepOutputs out;
    out.resize(script.plots.size(), script.fills.size());
    // The chart's rule for where a session begins, in the symbol's zone: anchored
    // built-ins (ta.vwap without an anchor) start again there as they do on a chart.
    const std::vector<std::uint8_t> new_day =
        series::new_day_flags(bars.data(), bars.size(), tf->unit, env.symbol.timezone);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        out.reset();
        const series::BarCtx ctx{i, bars.size(), bars[i], tf->count, tf->unit, new_day[i] != 0, false, false};
        rt->step(ctx, out);
        std::cout << bars[i].time;
        for (std::size_t k = 0; k < out.values.size(); ++k) {
            const double v = out.values[k];
            std::cout << "," << (std::isnan(v) ? std::string() : pine::float_to_string(v));
        }
        std::cout << "\n";
    }
    std::optional<series::DrawingOutput> drawn;
    rt->emit_drawings(drawn);
    if (drawn && !drawn->empty()) std::cout << "drawings:\n" << pine::drawing_output_text(*drawn);
    for (const auto& a : rt->ctx.alerts) std::cout << "alert: " << a.bar_index << " " << a.message << "\n";
    if (rt->ctx.broker) {
        std::cout << "trades:\n" << engine::trades_to_csv(rt->ctx.broker->broker.closed_trades, "UTC");
    }
    if (rt->error) std::cout << "error: " << pine::run_error_text(*rt->error) << "\n";
    return 0;
}
