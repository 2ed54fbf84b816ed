// Which plot a plot alert watches after its study's plots change, over
// generated plot lists and edits, judged by a model of the rule written from
// what the alert dialog stores: the plot's name as the dialog shows it, its
// index, and the text its script was made from.
#include "engine/alerts/alert_plot.hpp"

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orv::engine {
namespace {

constexpr const char* kStudy = "Osc";

// The name the dialog gives a plot: the study's, and after it the plot's own
// title unless it has none or repeats the study's.
std::string shown_name(const std::string& title) {
    if (title.empty() || title == kStudy) return kStudy;
    return std::string(kStudy) + " " + title;
}

struct Plot {
    int identity = 0;  // which plot this is, through every edit
    std::string title;
};

std::vector<series::PlotSpec> specs_of(const std::vector<Plot>& plots) {
    std::vector<series::PlotSpec> out(plots.size());
    for (std::size_t i = 0; i < plots.size(); ++i) out[i].title = plots[i].title;
    return out;
}

// The model. Several plots may show the alert's name: then only the stored
// index tells them apart, and only while the plots are those the alert was
// made on, which the script's text says (a built-in has none, so its index
// is trusted while the plot there still shows the name). One plot of the
// name is the alert's; none means the plot is missing.
struct Expected {
    std::optional<std::size_t> index;
    std::optional<PlotLost> lost;
};

Expected model(const std::string& name, std::size_t stored, const std::vector<Plot>& now, bool same_text) {
    std::vector<std::size_t> named;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (shown_name(now[i].title) == name) named.push_back(i);
    if (named.empty()) return {std::nullopt, PlotLost::Missing};
    if (named.size() == 1) return {named[0], std::nullopt};
    if (same_text && std::ranges::find(named, stored) != named.end()) return {stored, std::nullopt};
    return {std::nullopt, PlotLost::MayHaveChanged};
}

rc::Gen<std::string> gen_title() { return rc::gen::element<std::string>("", kStudy, "Fast", "Slow", "Plot"); }

// A script's plots are edited as a user edits them: one added somewhere,
// one removed, two swapped, one renamed.
std::vector<Plot> edited(std::vector<Plot> plots, int& next_identity) {
    const int steps = *rc::gen::inRange(1, 4);
    for (int s = 0; s < steps; ++s) {
        const int kind = *rc::gen::inRange(0, 4);
        const std::size_t n = plots.size();
        if (kind == 0 || n == 0) {
            const std::size_t at = *rc::gen::inRange<std::size_t>(0, n + 1);
            plots.insert(plots.begin() + std::ptrdiff_t(at), Plot{next_identity++, *gen_title()});
        } else if (kind == 1) {
            plots.erase(plots.begin() + std::ptrdiff_t(*rc::gen::inRange<std::size_t>(0, n)));
        } else if (kind == 2) {
            std::swap(plots[*rc::gen::inRange<std::size_t>(0, n)], plots[*rc::gen::inRange<std::size_t>(0, n)]);
        } else {
            plots[*rc::gen::inRange<std::size_t>(0, n)].title = *gen_title();
        }
    }
    return plots;
}

RC_GTEST_PROP(AlertPlotProperties, AnAlertWatchesThePlotItsRuleNamesOrSaysWhyNone, ()) {
    const auto titles =
        *rc::gen::resize(6, rc::gen::nonEmpty(rc::gen::container<std::vector<std::string>>(gen_title())));
    std::vector<Plot> made;
    int next_identity = 0;
    for (const std::string& t : titles) made.push_back({next_identity++, t});
    const std::size_t chosen = *rc::gen::inRange<std::size_t>(0, made.size());

    // A script's study keeps the digest of its text beside the alert; a
    // built-in's is empty, before and after a change of the program.
    const bool built_in = *rc::gen::arbitrary<bool>();
    const bool changed = *rc::gen::arbitrary<bool>();
    const std::string made_from = built_in ? "" : "text-1";
    const std::string now_from = built_in ? "" : (changed ? "text-2" : "text-1");
    const std::vector<Plot> now = changed ? edited(made, next_identity) : made;

    condition::Plot alert;
    alert.study = kStudy;
    alert.plot = chosen;
    alert.title = shown_name(made[chosen].title);
    alert.source_digest = made_from;

    const auto got = alert_plot_index(alert, specs_of(now), now_from);
    const Expected want = model(alert.title, chosen, now, made_from == now_from);
    RC_TAG(want.index ? "watched" : (want.lost == PlotLost::Missing ? "missing" : "may have changed"));
    if (want.index) {
        RC_ASSERT(got.has_value());
        RC_ASSERT(*got == *want.index);
    } else {
        RC_ASSERT(!got.has_value());
        RC_ASSERT(got.error() == *want.lost);
    }
    // A script's alert, its text unchanged, watches the very plot it was made on.
    if (!built_in && !changed) {
        RC_ASSERT(got.has_value());
        RC_ASSERT(now[*got].identity == made[chosen].identity);
    }
}

}  // namespace
}  // namespace orv::engine
