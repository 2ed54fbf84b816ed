#include "engine/lab/gp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <sys/wait.h>

#include "tests/support/temp_dir.hpp"

namespace orv::engine {
namespace {

constexpr double gp_nan = std::numeric_limits<double>::quiet_NaN();

std::vector<GpPoint> known_points() { return {{0.0, 0.0}, {0.5, 0.25}, {1.0, 0.5}, {0.25, 1.0}, {0.75, 0.75}}; }
std::vector<double> known_targets() { return {1.0, 3.0, -2.0, 0.5, 4.0}; }

TEST(GaussianProcess, FitsItsTrainingPoints) {
    const auto pts = known_points();
    const auto ys = known_targets();
    const auto model = gp_fit(pts, ys);
    ASSERT_TRUE(model);
    double sigma2 = 0, mu = 0;
    for (double y : ys) mu += y / 5;
    for (double y : ys) sigma2 += (y - mu) * (y - mu) / 5;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto [mean, sd] = gp_predict(*model, pts[i]);
        // The kernel's jitter is the only noise: the mean is off by at most a
        // few times its share of the scale.
        EXPECT_NEAR(mean, ys[i], 1e-3 * std::sqrt(sigma2) * 10) << i;
        EXPECT_LT(sd, 0.05 * std::sqrt(sigma2)) << i;
    }
    const auto [far_mean, far_sd] = gp_predict(*model, {5.0, 5.0});
    EXPECT_NEAR(far_mean, mu, 1e-9);
    EXPECT_NEAR(far_sd, std::sqrt(sigma2 * (1 + kGpNoise)), 1e-9);
}

TEST(GaussianProcess, NoScoresMeansAFlatModel) {
    const std::vector<Observation> obs{{{0, 0}, gp_nan}, {{1, 1}, gp_nan}};
    const auto targets = observation_targets(obs);
    EXPECT_EQ(targets, (std::vector<double>{0.0, 0.0}));
    const auto model = gp_fit(known_points(), std::vector<double>(5, 0.0));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->sigma, 1.0);
    for (double a : model->alpha) EXPECT_EQ(a, 0.0);
}

TEST(GaussianProcess, FillValueSitsBelowTheScores) {
    struct Case {
        std::vector<double> scores;
        double fill;
    };
    const Case cases[] = {{{10, 20, gp_nan}, 7.5}, {{1.0, 1.2, gp_nan}, 0.75}, {{gp_nan}, 0.0}};
    for (const Case& c : cases) {
        std::vector<Observation> obs;
        for (double s : c.scores) obs.push_back({{0}, s});
        EXPECT_DOUBLE_EQ(observation_targets(obs).back(), c.fill);
    }
}

TEST(GaussianProcess, ExpectedImprovement) {
    struct Case {
        double mean, sd, best, want;
    };
    const Case cases[] = {
        {5, 0, 3, 2},
        {3, 0, 5, 0},
        {gp_nan, 0, 1, 0},
        {2, 1, 2, 0.3989422804014327},
        {2, 1e-13, 1, 1},
        // Off the mean, where the normal distribution's tail counts: against the exact erf.
        {3, 2, 2, 1.3955931148026122},
        {1, 2, 2, 0.39559311480261217},
        {10, 3, 4, 6.025472107850489},
    };
    for (const Case& c : cases) EXPECT_NEAR(expected_improvement(c.mean, c.sd, c.best), c.want, 1e-6);
    // Where the model is certain and no better than the best, nothing is expected.
    const auto model = gp_fit(known_points(), known_targets());
    ASSERT_TRUE(model);
    const auto [mean, sd] = gp_predict(*model, known_points()[4]);
    EXPECT_LT(expected_improvement(mean, sd, 4.0 + 1.0), 1e-6);
}

TEST(GaussianProcess, PointsOfCombinations) {
    const std::vector<LabParam> params{{IntRange{0, 4, 1}, "a", "A"}, {IntRange{7, 7, 1}, "b", "B"}};
    const auto axes = value_axes(params);
    EXPECT_EQ(combo_point(axes, {2, 0}), (GpPoint{0.5, 0.5}));
    EXPECT_EQ(combo_point(axes, {4, 0}), (GpPoint{1.0, 0.5}));
}

TEST(GaussianProcess, PointsOfATwoValueAxisAreItsEnds) {
    const std::vector<LabParam> params{{IntRange{0, 1, 1}, "a", "A"}};
    const auto axes = value_axes(params);
    EXPECT_EQ(combo_point(axes, {0}), (GpPoint{0.0}));
    EXPECT_EQ(combo_point(axes, {1}), (GpPoint{1.0}));
}

TEST(GaussianProcess, NoFitForTargetsThatAreNotThePoints) {
    const auto pts = known_points();
    auto ys = known_targets();
    ys.pop_back();
    EXPECT_FALSE(gp_fit(pts, ys));
}

TEST(GaussianProcess, ThePoolHoldsItsDrawsAndTheNeighboursOfTheBest) {
    // Axes far too large for the draws to meet a given combination or each other.
    const std::vector<LabParam> params{{IntRange{0, 999'999, 1}, "a", "A"}, {IntRange{0, 999'999, 1}, "b", "B"}};
    const auto axes = value_axes(params);
    std::uint64_t state = 7;
    const auto drawn = bayes_candidates({}, axes, state, {});
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->size(), 1500u);  // the pool's draws
    const std::vector<Observation> obs{{{1, 500'000}, 1.0}};
    const auto pool = bayes_candidates(obs, axes, state, {});
    ASSERT_TRUE(pool);
    for (const Combo& near : {Combo{0, 500'000}, Combo{2, 500'000}, Combo{3, 500'000}, Combo{1, 499'998},
                              Combo{1, 499'999}, Combo{1, 500'001}, Combo{1, 500'002}})
        EXPECT_TRUE(std::binary_search(pool->begin(), pool->end(), near)) << near[0] << " " << near[1];
}

TEST(GaussianProcess, ABatchStopsWhenAskedAndTiesGoToTheLaterCandidate) {
    const std::vector<LabParam> params{{IntRange{0, 2, 1}, "a", "A"}};
    const auto axes = value_axes(params);
    const std::vector<Observation> obs{{{1}, 1.0}};
    const std::vector<Combo> pool{{0}, {2}};  // as far from the one observation
    const auto batch = choose_batch(pool, obs, axes, 1);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0], (Combo{2}));
    const std::atomic<bool> stop{true};
    EXPECT_TRUE(choose_batch(pool, obs, axes, 2, &stop).empty());
}

TEST(GaussianProcess, BatchEndsWhenThePoolRunsOut) {
    const std::vector<LabParam> params{{IntRange{0, 9, 1}, "a", "A"}};
    const auto axes = value_axes(params);
    const std::vector<Observation> obs{{{0}, 1.0}, {{9}, 2.0}};
    const std::vector<Combo> pool{{3}, {6}};
    const auto batch = choose_batch(pool, obs, axes, 4);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_NE(batch[0], batch[1]);
}

TEST(GaussianProcess, CandidatesAreUntriedSortedAndUnique) {
    const std::vector<LabParam> params{{IntRange{0, 2, 1}, "a", "A"}};
    const auto axes = value_axes(params);
    TriedSet tried{{0}, {1}};
    std::vector<Observation> obs{{{0}, 1.0}, {{1}, 2.0}};
    std::uint64_t state = 1;
    auto pool = bayes_candidates(obs, axes, state, tried);
    ASSERT_TRUE(pool);
    EXPECT_EQ(*pool, (std::vector<Combo>{{2}}));
    tried.insert({2});
    EXPECT_FALSE(bayes_candidates(obs, axes, state, tried));
}

TEST(GaussianProcess, ModelSizeIsCapped) {
    std::vector<double> targets(1000);
    for (std::size_t i = 0; i < targets.size(); ++i) targets[i] = static_cast<double>((i * 7919) % 1000);
    const auto subset = gp_training_subset(targets, 200);
    ASSERT_EQ(subset.size(), 200u);
    EXPECT_TRUE(std::is_sorted(subset.begin(), subset.end()));
    // The best observation and the newest one are both kept.
    const auto best = std::max_element(targets.begin(), targets.end()) - targets.begin();
    EXPECT_NE(std::find(subset.begin(), subset.end(), static_cast<std::size_t>(best)), subset.end());
    EXPECT_EQ(subset.back(), 999u);
    EXPECT_EQ(gp_training_subset(std::vector<double>(5, 0.0), 200).size(), 5u);
}

// The exit status of the comparison script when its Python has no scikit-learn.
constexpr int kNoSklearn = 3;

// Runs the script with the Python that can import scikit-learn: the system's
// own first (where Debian's python3-sklearn goes; the bootstrap installs it),
// then the one on the PATH, which may be a pyenv or venv without it. Each try
// is the script itself, so scikit-learn is loaded once, not once more for a
// probe. The exit status of the run that counted; kNoSklearn when neither can.
// (The shell's 127 says the Python itself is missing.)
int run_with_sklearn(const std::filesystem::path& script, const std::filesystem::path& out) {
    int status = kNoSklearn;
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        const int rc = std::system((std::string(python) + " " + script.string() + " > " + out.string()).c_str());
        status = rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        if (status == 127) status = kNoSklearn;  // no such Python
        if (status != kNoSklearn) break;
    }
    return status;
}

// The surrogate against scikit-learn's GaussianProcessRegressor with the
// same kernel, fixed length scale and noise.
TEST(GaussianProcess, AgreesWithScikitLearn) {
    const auto pts = known_points();
    const auto ys = known_targets();
    const auto model = gp_fit(pts, ys);
    ASSERT_TRUE(model);
    std::vector<GpPoint> grid;
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j) grid.push_back({i * 0.25, j * 0.3});
    std::ostringstream py;
    py.precision(17);
    py << "import sys\ntry:\n    import numpy as np\n    from sklearn.gaussian_process import "
          "GaussianProcessRegressor\n"
          "    from sklearn.gaussian_process.kernels import RBF\nexcept ImportError:\n    sys.exit("
       << kNoSklearn << ")\n";
    py << "X=np.array([";
    for (const auto& p : pts) py << "[" << p[0] << "," << p[1] << "],";
    py << "])\ny=np.array([";
    for (double y : ys) py << y << ",";
    py << "])\nmu=y.mean(); sd=y.std(); sd = sd if sd > 0 else 1.0\n";
    py << "g=GaussianProcessRegressor(kernel=RBF(length_scale=" << model->length_scale
       << ",length_scale_bounds='fixed'),alpha=1e-4,optimizer=None,normalize_y=False)\n";
    py << "g.fit(X,(y-mu)/sd)\nprint(repr(float(g.log_marginal_likelihood_value_)))\nG=np.array([";
    for (const auto& p : grid) py << "[" << p[0] << "," << p[1] << "],";
    py << "])\nm,s=g.predict(G,return_std=True)\n"
          "for a,b in zip(m,s): print(repr(float(mu+sd*a)), repr(float(sd*sd*b*b)))\n";
    ::orv::test::TempDir dir;
    const auto script = dir / "gp.py";
    const auto out = dir / "gp.txt";
    std::ofstream(script) << py.str();
    const int status = run_with_sklearn(script, out);
    if (status == kNoSklearn) {
        // On Debian the bootstrap installs python3-sklearn, so its absence is a
        // broken set-up; elsewhere there is no package for it to install.
        ASSERT_FALSE(std::filesystem::exists("/etc/debian_version"))
            << "no Python here imports sklearn: run scripts/bootstrap to install python3-sklearn";
        GTEST_SKIP()
            << "no Python with scikit-learn: not a Debian system, so the bootstrap cannot install python3-sklearn";
    }
    ASSERT_EQ(status, 0);
    std::ifstream in(out);
    // The fit's log-likelihood (which picks the length scale) is sklearn's, less its constant term.
    double want_lml = 0;
    ASSERT_TRUE(in >> want_lml);
    const double constant = 0.5 * double(pts.size()) * std::log(2 * 3.141592653589793);
    EXPECT_NEAR(model->log_likelihood - constant, want_lml, 1e-9 * std::max(1.0, std::fabs(want_lml)));
    for (const auto& p : grid) {
        double want_mean = 0, want_var = 0;
        ASSERT_TRUE(in >> want_mean >> want_var);
        const auto [mean, sd] = gp_predict(*model, p);
        // Our variance includes the jitter at the query point; sklearn's does not.
        const double var = sd * sd - model->sigma * model->sigma * kGpNoise;
        EXPECT_NEAR(mean, want_mean, 1e-9 * std::max(1.0, std::fabs(want_mean)));
        EXPECT_NEAR(var, want_var, 1e-9 * std::max(1.0, std::fabs(want_var)));
    }
}

}  // namespace
}  // namespace orv::engine
