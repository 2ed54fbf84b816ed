// main() of every benchmark program: Google Benchmark's own, except that the
// program fails, naming them, when a benchmark reported an error (its work
// did not happen, its answer was wrong, or it could not set itself up) or when
// it ran none, so that `make bench` cannot pass over a benchmark that measured
// nothing or measured wrong work. The display is the one the library's own
// flags ask for (`--benchmark_format=console|json|csv`, colour, tabular
// counters): the failures are taken on the way to it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class FailureNamingReporter final : public benchmark::BenchmarkReporter {
public:
    explicit FailureNamingReporter(benchmark::BenchmarkReporter& display) : display_(display) {}

    bool ReportContext(const Context& context) override { return display_.ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.error_occurred) failures_.push_back(run.benchmark_name() + ": " + run.error_message);
        display_.ReportRuns(runs);
    }

    void Finalize() override { display_.Finalize(); }

    const std::vector<std::string>& failures() const { return failures_; }

private:
    benchmark::BenchmarkReporter& display_;
    std::vector<std::string> failures_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The library's own display for the flags given (it keeps it).
    FailureNamingReporter reporter(*benchmark::CreateDefaultDisplayReporter());
    const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const char* program = argc > 0 ? argv[0] : "the benchmark program";
    if (ran == 0) {
        std::fprintf(stderr, "%s: no benchmark ran\n", program);
        return 1;
    }
    if (reporter.failures().empty()) return 0;
    std::fprintf(stderr, "%s: %zu benchmark(s) failed:\n", program, reporter.failures().size());
    for (const std::string& f : reporter.failures()) std::fprintf(stderr, "  %s\n", f.c_str());
    return 1;
}
