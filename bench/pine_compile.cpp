// Compiling a 2,000-line Pine script: lexing, parsing and compilation.
#include <benchmark/benchmark.h>

#include <string>

#include "pine/compile.hpp"

namespace {

// A realistic script: declarations, inputs, functions, built-in calls,
// conditionals, loops, arrays, user types and outputs, repeated with
// distinct names until it is 2,000 lines long.
std::string two_thousand_lines() {
    std::string s = "//@version=6\nindicator(\"Bench\", overlay = true, max_lines_count = 500)\n";
    s += "type Level\n    float price = na\n    int bar = 0\n";
    s += "method mid(Level a, Level b) => (a.price + b.price) / 2\n";
    // The lines written so far: two of header, three of the type and one of the method.
    int lines = 6;
    // Whole blocks are added until the count reaches 2000: 100 blocks of 20 lines after the first
    // 6 make 2006, with i running from 0 to 99.
    for (int i = 0; lines < 2000; ++i) {
        std::string n = std::to_string(i);
        // The block's names carry the suffix n, since a second declaration of the same name in one
        // scope would not compile. Its statements build on each other: the length feeds the
        // function and both averages, their crossing picks the colour and moves the level, and the
        // array takes its values from the averages. Lengths run from 10 to 49 and start again at
        // block 40. The plot adds mx times 0, so the array's maximum is read without moving the
        // line. The double braces in the alert text are plain characters here, as the string is
        // concatenated and not formatted.
        std::string block = "len" + n + " = input.int(" + std::to_string(10 + i % 40) + ", \"Length " + n +
                            "\", minval = 1)\n"
                            "f" +
                            n +
                            "(float src, int l) =>\n"
                            "    float acc = 0.0\n"
                            "    for j = 0 to l - 1\n"
                            "        acc += nz(src[j])\n"
                            "    acc / l + ta.sma(src, l) * 0.5\n"
                            "ma" +
                            n + " = ta.ema(close, len" + n +
                            ")\n"
                            "avg" +
                            n + " = f" + n + "(hl2, len" + n +
                            ")\n"
                            "up" +
                            n + " = ta.crossover(ma" + n + ", avg" + n +
                            ") and volume > ta.sma(volume, 20)\n"
                            "col" +
                            n + " = up" + n +
                            " ? color.new(color.green, 20) : color.red\n"
                            "var lv" +
                            n +
                            " = Level.new(close, bar_index)\n"
                            "if up" +
                            n +
                            "\n"
                            "    lv" +
                            n +
                            ".price := high\n"
                            "    lv" +
                            n +
                            ".bar := bar_index\n"
                            "else if close < ma" +
                            n +
                            "[1]\n"
                            "    lv" +
                            n +
                            ".price := low\n"
                            "arr" +
                            n + " = array.from(ma" + n + ", avg" + n +
                            ", close)\n"
                            "mx" +
                            n + " = arr" + n +
                            ".max()\n"
                            "plot(ma" +
                            n + " + mx" + n + " * 0, \"MA " + n + "\", col" + n +
                            ", 1)\n"
                            "alertcondition(up" +
                            n + ", \"Up " + n + "\", \"Cross at {{close}}\")\n";
        s += block;
        // Must equal the number of line breaks in the block above; a line added to or taken from
        // the block changes this step too.
        lines += 20;
    }
    return s;
}

void BM_PineCompile2000Lines(benchmark::State& state) {
    // Built once outside the loop, so that putting the text together isn't timed.
    const std::string src = two_thousand_lines();
    for (auto _ : state) {
        // The environment is moved into the compiler, so each pass needs a new one; filling its
        // three strings is part of the measured time.
        orv::pine::CompileEnv env;
        env.symbol.ticker_id = "NASDAQ:AAPL";
        env.symbol.type = "stock";
        env.symbol.timezone = "America/New_York";
        auto r = orv::pine::compile_script(src, "bench", std::move(env));
        if (!r) {
            state.SkipWithError(orv::pine::pine_error_fmt(r.error()).c_str());
            return;
        }
        // The result belongs to the loop's body, so releasing the compiled script is timed along
        // with compiling it.
        benchmark::DoNotOptimize(r->script.get());
    }
    state.counters["lines"] = 2000;
}
BENCHMARK(BM_PineCompile2000Lines)->Unit(benchmark::kMillisecond);

}  // namespace
