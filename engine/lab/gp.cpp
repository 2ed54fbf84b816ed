// Gaussian-process fit, prediction and expected improvement, and the
// Bayesian search's candidate pool and batch choice.
#include "engine/lab/gp.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace orv::engine {

namespace {

constexpr double kLengthFactors[] = {0.08, 0.15, 0.3, 0.6};
constexpr std::size_t kPoolDraws = 1500;
constexpr std::size_t kNeighbourSeeds = 5;
constexpr std::int64_t kNeighbourOffsets[] = {-2, -1, 1, 2};
constexpr double kTinySd = 1e-12;

double squared_distance(const GpPoint& a, const GpPoint& b) {
    double s = 0;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < n; ++k) {
        const double d = a[k] - b[k];
        s += d * d;
    }
    return s;
}

// Abramowitz and Stegun 7.1.26: the accuracy the search needs, and the same
// digits on every platform.
double erf_as(double x) {
    const double u = std::fabs(x);
    const double q = 1.0 / (1.0 + 0.3275911 * u);
    const double poly =
        q * (0.254829592 + q * (-0.284496736 + q * (1.421413741 + q * (-1.453152027 + q * 1.061405429))));
    const double r = 1.0 - poly * std::exp(-u * u);
    return x < 0 ? -r : r;
}

}  // namespace

std::vector<double> gp_forward_solve(std::span<const double> chol, std::size_t n, std::span<const double> b) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double* row = chol.data() + i * n;
        double s = b[i];
        for (std::size_t k = 0; k < i; ++k) s -= row[k] * v[k];
        v[i] = s / row[i];
    }
    return v;
}

std::optional<GpModel> gp_fit(std::span<const GpPoint> points, std::span<const double> targets) {
    const std::size_t n = points.size();
    if (n == 0 || targets.size() != n) return std::nullopt;
    double mu = 0;
    for (double y : targets) mu += y;
    mu /= static_cast<double>(n);
    double var = 0;
    for (double y : targets) var += (y - mu) * (y - mu);
    var /= static_cast<double>(n);
    const double sigma = var > 0 ? std::sqrt(var) : 1.0;
    std::vector<double> z(n);
    for (std::size_t i = 0; i < n; ++i) z[i] = (targets[i] - mu) / sigma;

    std::vector<double> d2(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j <= i; ++j) d2[i * n + j] = squared_distance(points[i], points[j]);

    const double dim = static_cast<double>(std::max<std::size_t>(points[0].size(), 1));
    std::optional<GpModel> best;
    std::vector<double> chol(n * n);
    for (double c : kLengthFactors) {
        const double ell = c * std::sqrt(dim);
        const double inv = -0.5 / (ell * ell);
        std::fill(chol.begin(), chol.end(), 0.0);
        bool ok = true;
        for (std::size_t i = 0; i < n && ok; ++i) {
            double* li = chol.data() + i * n;
            for (std::size_t j = 0; j <= i; ++j) {
                const double* lj = chol.data() + j * n;
                double s = 0;
                for (std::size_t k = 0; k < j; ++k) s += li[k] * lj[k];
                double kij = std::exp(d2[i * n + j] * inv);
                if (j == i) {
                    const double d = kij + kGpNoise - s;
                    if (!(d > 0)) {
                        ok = false;
                        break;
                    }
                    li[i] = std::sqrt(d);
                } else {
                    li[j] = (kij - s) / lj[j];
                }
            }
        }
        if (!ok) continue;
        const auto w = gp_forward_solve(chol, n, z);
        std::vector<double> alpha(n);
        for (std::size_t ii = n; ii-- > 0;) {
            double s = w[ii];
            for (std::size_t k = ii + 1; k < n; ++k) s -= chol[k * n + ii] * alpha[k];
            alpha[ii] = s / chol[ii * n + ii];
        }
        double lml = 0;
        for (std::size_t i = 0; i < n; ++i) lml -= 0.5 * z[i] * alpha[i] + std::log(chol[i * n + i]);
        if (best && !(lml > best->log_likelihood)) continue;
        GpModel m;
        m.points.assign(points.begin(), points.end());
        m.mu = mu;
        m.sigma = sigma;
        m.length_scale = ell;
        m.chol = chol;
        m.alpha = std::move(alpha);
        m.log_likelihood = lml;
        best = std::move(m);
    }
    return best;
}

std::pair<double, double> gp_predict(const GpModel& model, const GpPoint& x) {
    const std::size_t n = model.size();
    const double inv = -0.5 / (model.length_scale * model.length_scale);
    std::vector<double> k(n);
    double m = 0;
    for (std::size_t i = 0; i < n; ++i) {
        k[i] = std::exp(squared_distance(x, model.points[i]) * inv);
        m += k[i] * model.alpha[i];
    }
    const auto v = gp_forward_solve(model.chol, n, k);
    double s2 = 1.0 + kGpNoise;
    for (double vi : v) s2 -= vi * vi;
    return {model.mu + model.sigma * m, model.sigma * std::sqrt(std::max(s2, 1e-12))};
}

double expected_improvement(double mean, double sd, double best) {
    const double delta = mean - best;
    if (sd <= kTinySd) return delta > 0 ? delta : 0.0;
    const double t = delta / sd;
    const double cdf = 0.5 * (1.0 + erf_as(t / 1.4142135623730951));
    const double pdf = std::exp(-t * t / 2.0) / 2.5066282746310002;
    return delta * cdf + sd * pdf;
}

GpPoint combo_point(std::span<const ValueAxis> axes, const Combo& combo) {
    GpPoint p(axes.size(), 0.5);
    for (std::size_t j = 0; j < axes.size() && j < combo.size(); ++j) {
        const std::uint64_t n = axes[j].size();
        if (n >= 2) p[j] = static_cast<double>(combo[j]) / static_cast<double>(n - 1);
    }
    return p;
}

std::vector<double> observation_targets(std::span<const Observation> observations) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    bool any = false;
    for (const auto& o : observations)
        if (!std::isnan(o.score)) {
            any = true;
            lo = std::min(lo, o.score);
            hi = std::max(hi, o.score);
        }
    const double fill = any ? lo - 0.25 * std::max(hi - lo, 1.0) : 0.0;
    std::vector<double> out;
    out.reserve(observations.size());
    for (const auto& o : observations) out.push_back(std::isnan(o.score) ? fill : o.score);
    return out;
}

std::vector<std::size_t> gp_training_subset(std::span<const double> targets, std::size_t cap) {
    const std::size_t n = targets.size();
    std::vector<std::size_t> all(n);
    std::iota(all.begin(), all.end(), std::size_t{0});
    if (n <= cap) return all;
    std::vector<std::size_t> by_target = all;
    std::stable_sort(by_target.begin(), by_target.end(),
                     [&](std::size_t a, std::size_t b) { return targets[a] > targets[b]; });
    std::vector<bool> keep(n, false);
    for (std::size_t i = 0; i < cap / 2; ++i) keep[by_target[i]] = true;
    std::size_t kept = cap / 2;
    for (std::size_t i = n; i-- > 0 && kept < cap;)
        if (!keep[i]) {
            keep[i] = true;
            ++kept;
        }
    std::vector<std::size_t> out;
    out.reserve(cap);
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) out.push_back(i);
    return out;
}

std::optional<std::vector<Combo>> bayes_candidates(std::span<const Observation> observations,
                                                   std::span<const ValueAxis> axes, std::uint64_t& state,
                                                   const TriedSet& tried) {
    std::vector<Combo> pool;
    pool.reserve(kPoolDraws + kNeighbourSeeds * 4 * axes.size());
    for (std::size_t i = 0; i < kPoolDraws; ++i) pool.push_back(random_combo(axes, state));

    const auto targets = observation_targets(observations);
    std::vector<std::size_t> order(observations.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return targets[a] > targets[b]; });
    for (std::size_t r = 0; r < std::min(kNeighbourSeeds, order.size()); ++r) {
        const Combo& base = observations[order[r]].combo;
        for (std::size_t j = 0; j < axes.size() && j < base.size(); ++j)
            for (std::int64_t off : kNeighbourOffsets) {
                const std::int64_t idx = static_cast<std::int64_t>(base[j]) + off;
                if (idx < 0 || static_cast<std::uint64_t>(idx) >= axes[j].size()) continue;
                Combo c = base;
                c[j] = static_cast<std::uint64_t>(idx);
                pool.push_back(std::move(c));
            }
    }
    std::erase_if(pool, [&](const Combo& c) { return tried.contains(c); });
    std::sort(pool.begin(), pool.end());
    pool.erase(std::unique(pool.begin(), pool.end()), pool.end());
    if (pool.empty()) {
        auto one = random_untried_combo(axes, state, tried);
        if (!one) return std::nullopt;
        pool.push_back(std::move(*one));
    }
    return pool;
}

std::vector<Combo> choose_batch(std::span<const Combo> pool, std::span<const Observation> observations,
                                std::span<const ValueAxis> axes, std::size_t batch, const std::atomic<bool>* stop) {
    const auto all_targets = observation_targets(observations);
    double best = -std::numeric_limits<double>::infinity();
    for (double t : all_targets) best = std::max(best, t);
    std::vector<GpPoint> points;
    std::vector<double> targets;
    for (std::size_t i : gp_training_subset(all_targets)) {
        points.push_back(combo_point(axes, observations[i].combo));
        targets.push_back(all_targets[i]);
    }
    std::vector<GpPoint> pool_points;
    pool_points.reserve(pool.size());
    for (const auto& c : pool) pool_points.push_back(combo_point(axes, c));

    std::vector<bool> taken(pool.size(), false);
    std::vector<Combo> chosen;
    for (std::size_t slot = 0; slot < batch; ++slot) {
        if (points.empty() || (stop && stop->load(std::memory_order_relaxed))) break;
        const auto model = gp_fit(points, targets);
        if (!model) break;
        std::optional<std::size_t> pick;
        double pick_ei = 0, pick_mean = 0;
        for (std::size_t i = 0; i < pool.size(); ++i) {
            if (taken[i]) continue;
            const auto [mean, sd] = gp_predict(*model, pool_points[i]);
            const double ei = expected_improvement(mean, sd, best);
            // A later candidate wins unless the current one is strictly better.
            if (pick && pick_ei > ei) continue;
            pick = i;
            pick_ei = ei;
            pick_mean = mean;
        }
        if (!pick) break;
        taken[*pick] = true;
        chosen.push_back(pool[*pick]);
        points.push_back(pool_points[*pick]);
        targets.push_back(pick_mean);
        if (!std::isnan(pick_mean)) best = std::max(best, pick_mean);
    }
    return chosen;
}

}  // namespace orv::engine
