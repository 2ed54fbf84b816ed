/*
 * Builds a one-hour chart on the first popular symbol, or a blank symbol when there is none; the
 * volume study is a separate call, skipped when the catalogue lacks it.
 */
#include "app/layouts/start_chart.hpp"

#include "core/catalogues.hpp"
#include "series/builtins/catalog.hpp"

namespace orv::app {

Chart start_chart() {
    const auto symbols = core::popular_symbols();
    return new_chart(0, symbols.empty() ? core::Symbol{} : symbols.front(), 1, core::TimeUnit::Hour);
}

void add_volume_study(Chart& chart) {
    if (const series::BuiltinEntry* volume = series::find_builtin("volume"))
        add_study(chart, series::create_study(*volume, series::default_inputs(volume->inputs)), StudyLook{},
                  std::nullopt, true);
}

}  // namespace orv::app
