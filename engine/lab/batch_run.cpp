// Running the strategy on every symbol of a portfolio.
#include "engine/lab/batch_run.hpp"

#include "base/tasks.hpp"
#include "core/markets.hpp"
#include "engine/lab/lab_evaluate.hpp"

namespace orv::engine {

namespace {

SymbolOutcome run_symbol(PortfolioInput& input, const PortfolioContext& ctx) {
    // Each outcome is made whole where it is known: assigning an error over
    // the outcome's first one made GCC 12 warn of freeing a vector it holds none of.
    auto failed = [&](std::string why) {
        return SymbolOutcome{std::move(input.symbol), std::unexpected(std::move(why)), std::nullopt};
    };
    if (!input.reply) return failed(std::move(input.reply.error()));
    if (ctx.progress && ctx.progress->stopped()) return failed("Stopped.");
    std::expected<MadeStrategy, std::string> made = std::unexpected(std::string("The script failed on this symbol."));
    try {
        made = ctx.maker(input.symbol, ctx.overrides);
    } catch (...) {
        made = std::unexpected(std::string("The script failed on this symbol."));
    }
    if (!made) return failed(std::move(made.error()));
    const auto* zone = core::find_zone(input.symbol.timezone);
    const std::string zone_name = zone ? input.symbol.timezone : std::string("UTC");
    const auto inputs = series::resolve_inputs(ctx.base_inputs, made->entry->inputs);
    auto broker =
        run_strategy_once(*made->entry, inputs, made->factory, *input.reply, ctx.timeframe, zone_name, std::nullopt);
    if (!broker) return failed(std::move(broker.error()));
    return SymbolOutcome{std::move(input.symbol), std::move(*input.reply), std::move(*broker)};
}

}  // namespace

std::vector<SymbolOutcome> batch_script_run(std::vector<PortfolioInput> inputs, const PortfolioContext& ctx) {
    std::vector<std::optional<SymbolOutcome>> slots(inputs.size());
    base::parallel_for(tbb::blocked_range<std::size_t>(0, inputs.size(), 1), [&](const auto& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            slots[i] = run_symbol(inputs[i], ctx);
            if (ctx.progress) ctx.progress->done.fetch_add(1, std::memory_order_relaxed);
        }
    });
    std::vector<SymbolOutcome> out;
    out.reserve(slots.size());
    for (auto& s : slots) out.push_back(std::move(*s));
    return out;
}

}  // namespace orv::engine
