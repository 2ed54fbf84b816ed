// main() of every benchmark program: Google Benchmark's own, except that the
// program fails, naming them, when a benchmark reported an error (its work
// did not happen, or it could not set itself up) or when it ran none, so
// that `make bench` cannot pass over a benchmark that measured nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

class FailureNamingReporter final : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.error_occurred) failures_.push_back(run.benchmark_name() + ": " + run.error_message);
        benchmark::ConsoleReporter::ReportRuns(runs);
    }

    const std::vector<std::string>& failures() const { return failures_; }

private:
    std::vector<std::string> failures_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FailureNamingReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                         : benchmark::ConsoleReporter::OO_Tabular);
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
