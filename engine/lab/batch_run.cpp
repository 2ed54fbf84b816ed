// Running the strategy on every symbol of a portfolio.
#include "engine/lab/batch_run.hpp"

#include "base/tasks.hpp"
#include "core/markets.hpp"
#include "engine/lab/lab_evaluate.hpp"

namespace orv::engine {

namespace {

SymbolOutcome run_symbol(PortfolioInput& input, const PortfolioContext& ctx) {
    SymbolOutcome out{std::move(input.symbol), std::unexpected(std::string()), std::nullopt};
    if (!input.reply) {
        out.bars = std::unexpected(std::move(input.reply.error()));
        return out;
    }
    if (ctx.progress && ctx.progress->stopped()) {
        out.bars = std::unexpected(std::string("Stopped."));
        return out;
    }
    std::expected<MadeStrategy, std::string> made = std::unexpected(std::string("The script failed on this symbol."));
    try {
        made = ctx.maker(out.symbol, ctx.overrides);
    } catch (...) {
        made = std::unexpected(std::string("The script failed on this symbol."));
    }
    if (!made) {
        out.bars = std::unexpected(std::move(made.error()));
        return out;
    }
    const auto* zone = core::find_zone(out.symbol.timezone);
    const std::string zone_name = zone ? out.symbol.timezone : std::string("UTC");
    const auto inputs = series::resolve_inputs(ctx.base_inputs, made->entry->inputs);
    auto broker = run_strategy_once(*made->entry, inputs, made->factory, *input.reply, ctx.timeframe, zone_name,
                                    std::nullopt);
    if (!broker) {
        out.bars = std::unexpected(std::string("The script failed on this symbol."));
        return out;
    }
    out.bars = std::move(*input.reply);
    out.broker = std::move(broker);
    return out;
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
