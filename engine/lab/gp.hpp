// The Gaussian-process surrogate of the Bayesian search: combinations as
// points of the unit cube, a squared-exponential kernel fitted to the scores
// seen so far, expected improvement, the candidate pool of a round and the
// choice of a batch from one model.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/lab/param_range.hpp"

namespace orv::engine {

using GpPoint = std::vector<double>;

struct GpModel {
    std::vector<GpPoint> points;
    double mu = 0, sigma = 1, length_scale = 1;
    std::vector<double> chol;  // n × n, row-major, lower triangle
    std::vector<double> alpha;
    double log_likelihood = 0;
    std::size_t size() const { return points.size(); }
};

// The kernel's jitter: K(x, x) = 1 + kGpNoise.
inline constexpr double kGpNoise = 1e-4;

// A model holds at most this many observed points (plus the provisional ones
// of the batch being chosen). The fit is cubic in the points, so an unbounded
// model makes each choice of a long search slower than the evaluations it
// saves; with this cap one choice stays well under 100 ms. Beyond it the model
// keeps the best half of the cap by score and the most recent for the rest.
inline constexpr std::size_t kGpMaxPoints = 200;

// Standardises the targets and fits the length scale of highest likelihood
// among four; nothing when none factorises.
std::optional<GpModel> gp_fit(std::span<const GpPoint> points, std::span<const double> targets);
// Mean and standard deviation of the score at `x`, in score units.
std::pair<double, double> gp_predict(const GpModel& model, const GpPoint& x);
// Solves L v = b for the model's lower-triangular factor (n × n row-major).
std::vector<double> gp_forward_solve(std::span<const double> chol, std::size_t n, std::span<const double> b);
double expected_improvement(double mean, double sd, double best);

struct Observation {
    Combo combo;
    double score = 0;  // NaN: not scored
};

GpPoint combo_point(std::span<const ValueAxis> axes, const Combo& combo);
// Every observation's target: its score, or a fill below every scored one.
std::vector<double> observation_targets(std::span<const Observation> observations);
// Which observations a model is fitted to (all of them up to the cap), in
// observation order.
std::vector<std::size_t> gp_training_subset(std::span<const double> targets, std::size_t cap = kGpMaxPoints);

// The candidates of one round (untried, sorted, each once), or nothing when
// the search has to end.
std::optional<std::vector<Combo>> bayes_candidates(std::span<const Observation> observations,
                                                   std::span<const ValueAxis> axes, std::uint64_t& state,
                                                   const TriedSet& tried);
// Up to `batch` combinations of the pool, in the order chosen; a set `stop`
// ends the batch before its next slot (each slot refits the model).
std::vector<Combo> choose_batch(std::span<const Combo> pool, std::span<const Observation> observations,
                                std::span<const ValueAxis> axes, std::size_t batch,
                                const std::atomic<bool>* stop = nullptr);

}  // namespace orv::engine
