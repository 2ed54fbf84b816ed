// The data source of formulas over other instruments: typed symbol
// expressions and custom indices, whose formula may change over time.
#pragma once

#include "data/expr.hpp"
#include "data/source.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orv::data {

// One formula of a custom index, in force from `start` on.
struct IndexSegment {
    std::int64_t start = 0;
    std::string formula;
    friend bool operator==(const IndexSegment&, const IndexSegment&) = default;
};

// Replaces every published index ("CUSTOM:<ticker>" -> segments) at once.
void publish_index_formulas(std::map<std::string, std::vector<IndexSegment>> formulas);
std::optional<std::vector<IndexSegment>> lookup_index_formulas(std::string_view symbol_id);

// Where component history is cached; set once by the first hub of the process.
void set_history_folder(const std::filesystem::path& folder);
std::optional<std::filesystem::path> history_folder();

struct ExpressionSegment {
    std::vector<std::size_t> used;  // component indices, ascending
    ExpressionNode tree;            // symbol nodes carry component indices
    std::int64_t start = 0;
};

struct ExpressionComponent {
    core::Symbol symbol;
    SourcePtr source;
};

class ExpressionSource final : public DataSource {
public:
    // `members` makes a component's source anew each time its history is loaded
    // through the cache (once a hub has set the history folder).
    ExpressionSource(std::vector<ExpressionSegment> segments, std::vector<ExpressionComponent> components, bool demo,
                     SourceFactory members);

    std::vector<core::Timeframe> timeframes() const override;
    Fetched<std::vector<Bar>> latest(const core::Symbol&, core::Timeframe, std::uint64_t count) const override;
    Fetched<std::vector<Bar>> since(const core::Symbol&, core::Timeframe, std::int64_t t_ms) const override;
    Fetched<std::vector<Bar>> before(const core::Symbol&, core::Timeframe, std::int64_t t_ms,
                                     std::uint64_t count) const override;
    Fetched<void> stream(const core::Symbol&, core::Timeframe, const StreamSink& sink) const override;

    const std::vector<ExpressionSegment>& segments() const { return segments_; }
    const std::vector<ExpressionComponent>& components() const { return components_; }

private:
    template <class Fetch>
    Fetched<std::vector<Bar>> fetch_all(Fetch&& fetch) const;

    std::vector<ExpressionSegment> segments_;
    std::vector<ExpressionComponent> components_;
    SourceFactory members_;
    bool demo_;
};

std::vector<Bar> assemble_expression_bars(const std::vector<ExpressionSegment>& segments,
                                          const std::vector<std::vector<Bar>>& per_component);
std::optional<Bar> eval_expression_bar(const ExpressionSegment& segment, const std::vector<std::optional<Bar>>& row,
                                       std::int64_t time);
FetchError prefix_component_error(const core::Symbol& component, FetchError error);

}  // namespace orv::data
