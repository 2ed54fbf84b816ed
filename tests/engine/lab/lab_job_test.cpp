/*
 * Runs lab jobs to their end and checks the one message each sends, then the status line made from
 * it. start_lab_job takes the mode, a body that does the work and a repaint callback; the message
 * comes through the job's done channel. The last two tests start no job and check the wording
 * alone.
 */
#include "engine/lab/lab_job.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace orv::engine {
namespace {

// Waits for the run's one message; fails cleanly when it never comes.
std::optional<LabDone> wait_done(LabJob& job) {
    // Still empty if nothing arrives within 60 seconds, so callers must assert on it before they
    // look inside.
    std::optional<LabDone> out;
    job.done.recv_for(std::chrono::seconds(60), out);
    return out;
}

TEST(LabJob, ARunSendsOneMessageAndAsksForARepaint) {
    // Atomic because the test polls the count while the job may still be raising it.
    std::atomic<int> repaints{0};
    std::vector<double> profits{10, -5, 20, -1};
    auto job = start_lab_job(LabMode::MonteCarlo, monte_carlo_body(profits, McSetup{}, 1000), [&] { ++repaints; });
    ASSERT_TRUE(job);
    auto done = wait_done(*job);
    ASSERT_TRUE(done);
    ASSERT_TRUE(done->result);
    EXPECT_EQ(done->kind, LabMode::MonteCarlo);
    EXPECT_EQ(std::get<McResults>(*done->result).runs, 1000u);
    // The last argument is true, yet the text doesn't say "Stopped." as an optimizer's does.
    EXPECT_EQ(lab_status_text(*done, 3.24, true), "1000 runs in 3.2 s.");
    // The repaint comes right after the message.
    for (int i = 0; i < 6000 && repaints.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Exactly one: the loop above leaves at the first repaint, or after 6000 waits of 10 ms, a
    // minute, without one.
    EXPECT_EQ(repaints.load(), 1);
}

TEST(LabJob, AThrowingRunIsReportedAsAFailedRun) {
    auto job = start_lab_job(
        LabMode::WalkForward,
        [](LabProgress&) -> std::expected<LabOutcome, std::string> { throw std::runtime_error("bug"); }, {});
    ASSERT_TRUE(job);
    auto done = wait_done(*job);
    ASSERT_TRUE(done);
    // The job was started as WalkForward, but after a throw the kind reads Optimize, so it can't
    // tell which mode failed.
    EXPECT_EQ(done->kind, LabMode::Optimize);
    ASSERT_FALSE(done->result);
    // The exception's own text, "bug", stays out of what the user reads.
    EXPECT_EQ(lab_status_text(*done, 1, false), "Something went wrong in the run.");
}

TEST(LabJob, OptimizerRunPlansItsTotalAndReportsStops) {
    OptimizeSetup setup;
    // 1 to 30 by 1 is 30 values, hence the planned total of 30 below.
    setup.params = {{IntRange{1, 30, 1}, "a", "A"}};
    auto bars = std::make_shared<const std::vector<Bar>>(3);
    auto job = start_lab_job(LabMode::Optimize,
                             optimize_body(setup, bars,
                                           [](std::span<const InputValue>, std::span<const Bar>) {
                                               TrialMetrics m;
                                               m.total_trades = 1;
                                               return TrialMetrics(m);
                                           }),
                             {});
    ASSERT_TRUE(job);
    auto done = wait_done(*job);
    ASSERT_TRUE(done && done->result);
    EXPECT_EQ(job->progress->total.load(), 30u);
    EXPECT_EQ(lab_status_text(*done, 42.4, false), "30 runs in 42 s.");
    EXPECT_EQ(lab_status_text(*done, 9.96, true), "Stopped. 30 runs in 10.0 s.");
}

TEST(LabJob, PortfolioStatusCountsTheSymbolsThatCouldntRun) {
    PortfolioDone p;
    p.result.legs.resize(3);
    // The outcome holds a copy of p, so the later change to p shows only once the result is set
    // again.
    LabDone done{LabMode::Portfolio, LabOutcome(p)};
    EXPECT_EQ(lab_status_text(done, 12.4, false), "3 symbols in 12 s.");
    p.couldnt_run = {"AAPL", "MSFT"};
    done.result = LabOutcome(p);
    // The symbols that couldn't run are told apart from the 3 legs and not taken off them. 1.25 is
    // exact in binary and its tie rounds to the even digit, 1.2.
    EXPECT_EQ(lab_status_text(done, 1.25, false), "3 symbols in 1.2 s; 2 couldn't run.");
}

TEST(LabJob, ElapsedTexts) {
    struct Case {
        double s;
        const char* text;
    };
    // The number of decimals is chosen before rounding: 9.96 is below ten, so it keeps one and
    // reads 10.0, while 12.4 has none.
    const Case cases[] = {{3.24, "3.2 s"}, {9.96, "10.0 s"}, {12.4, "12 s"}, {0, "0.0 s"}};
    for (const Case& c : cases) EXPECT_EQ(lab_elapsed_text(c.s), c.text);
}

}  // namespace
}  // namespace orv::engine
