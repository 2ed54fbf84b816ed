// The bar-phase built-ins: plots, colours, alerts, the log, na/nz and the bar
// history, with ta.*, strategy.* and color.* routed on.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "engine/broker.hpp"
#include "script/color.hpp"
#include "script/host.hpp"
#include "script/host_ta.hpp"
#include "series/display_text.hpp"

namespace orv::script {

namespace {

constexpr std::uint32_t kDefaultPlotColors[6] = {0x2962FFFF, 0xFF6D00FF, 0x7E57C2FF,
                                                 0x089981FF, 0xF23645FF, 0xFFB74DFF};

std::uint8_t plot_style(const ScriptValue* s) {
    if (!s || !s->is_string()) return 0;
    const std::string& t = s->as_string();
    if (t == "linebr") return 1;
    if (t == "stepline" || t == "step") return 2;
    if (t == "histogram" || t == "hist") return 3;
    if (t == "columns") return 4;
    if (t == "area") return 5;
    if (t == "circles") return 6;
    if (t == "cross") return 7;
    return 0;
}

std::optional<std::uint32_t> color_arg(const ScriptValue* v) {
    if (v && v->is_string()) return parse_script_color(v->as_string());
    return std::nullopt;
}

HostResult plot(HostState& s, const ScriptList& args) {
    // Plots are told apart by call order alone: a bar's first call belongs to the first plot, and
    // so on. The counter is only read here; host_plot moves it on.
    const std::uint64_t k = s.plot_calls;
    const ScriptValue* options = arg(args, 2);
    std::optional<std::uint32_t> color = color_arg(options ? options->get("color") : nullptr);
    // While plots are being collected, a call past the known ones declares a new plot. The three
    // vectors must grow together, because host_plot checks the length of one and uses the same
    // index for the others.
    if (s.collecting_plots && k >= s.plots.size()) {
        ScriptPlot p;
        const ScriptValue* t = arg(args, 1);
        p.title = t && t->is_string() ? series::display_text(t->as_string()) : fmt::format("Plot {}", k + 1);
        // The palette repeats after six: the seventh plot (k = 6) takes the first colour again.
        p.color = color ? *color : kDefaultPlotColors[k % 6];
        p.style = plot_style(options ? options->get("style") : nullptr);
        double w = script_number(options ? options->get("linewidth") : nullptr);
        // NaN is replaced before the cast, which is undefined for it; 2.9 gives 2 and 9 gives 4.
        p.width = std::isnan(w) ? 1 : std::uint8_t(std::trunc(std::clamp(w, 1.0, 4.0)));
        s.plots.push_back(std::move(p));
        s.plot_values.push_back(std::nan(""));
        s.plot_colors.push_back(0);
    }
    if (auto err = host_plot(s, script_number(arg(args, 0)), color)) return std::unexpected(std::move(*err));
    return ScriptValue();
}

// A line is cut to what can be shown: the bytes of that many code points at most.
constexpr std::size_t kLogLineRead = 4 * series::kDisplayTextChars;

// Counts the string object plus the buffer it reserved, which may be longer than its text.
std::uint64_t line_bytes(const std::string& line) { return sizeof(std::string) + line.capacity(); }
std::uint64_t alert_bytes(const ScriptAlert& a) { return sizeof(ScriptAlert) + a.message.capacity(); }

// The texts the state keeps, covered by its grant of the process's script
// memory; the script ends once they cannot be.
HostResult texts_kept(HostState& s) {
    if (!host_texts_covered(s, 0)) return std::unexpected(std::string(kTooMuchMemory));
    return ScriptValue();
}

double bar_field(const series::Bar& b, std::string_view name) {
    if (name == "open") return b.open;
    if (name == "high") return b.high;
    if (name == "low") return b.low;
    if (name == "close") return b.close;
    if (name == "volume") return b.volume;
    // The remaining name is time: host_dispatch calls this only with the six names it has checked.
    return double(b.time);
}

}  // namespace

std::optional<std::string> host_plot(HostState& s, double value, std::optional<std::uint32_t> color) {
    const std::uint64_t k = s.plot_calls++;
    // No plot is added here, so a call beyond the known plots fails instead of writing past the
    // vectors.
    if (k >= s.plot_values.size())
        return std::string(
            "plot() was called more times on this bar than on the first bars. Call plot() on every bar, "
            "outside if-blocks (plot NaN to show nothing).");
    s.plot_values[k] = std::isinf(value) ? std::nan("") : value;
    // Only a colour that differs from the plot's own is stored; 0 stands for no change.
    s.plot_colors[k] = color && *color != s.plots[k].color ? *color : 0;
    return std::nullopt;
}

HostResult host_dispatch(HostState& s, std::string_view name, const ScriptList& args) {
    if (name.size() >= 3 && name.starts_with("ta.")) {
        int row = ta_row_of(name.substr(3));
        if (row < 0) return std::unexpected(fmt::format("ta.{} doesn't exist.", name.substr(3)));
        double a[5];
        // host_ta gets five numbers however many the script passed; arguments beyond the fifth are
        // ignored.
        for (std::size_t i = 0; i < 5; ++i) a[i] = script_number(arg(args, i));
        TaResult r = host_ta(s, std::size_t(row), a);
        switch (r.kind) {
            case TaResult::Kind::Number: return ScriptValue(r.v[0]);
            case TaResult::Kind::Bool: return ScriptValue(r.b);
            case TaResult::Kind::Error: return std::unexpected(std::move(r.error));
            case TaResult::Kind::Tuple: {
                ScriptList l;
                for (std::size_t i = 0; i < r.count; ++i) l.emplace_back(r.v[i]);
                return ScriptValue(std::move(l));
            }
        }
    }
    // The prefix needs something after it, so a bare "strategy" falls through to the message near
    // the end.
    if (name.size() > 9 && name.starts_with("strategy.")) return host_strategy(s, name.substr(9), args);
    if (name.size() > 6 && name.starts_with("color.")) return color_function(name.substr(6), args);
    if (name == "plot") return plot(s, args);
    if (name == "bgcolor" || name == "barcolor") {
        // A later call on the bar replaces an earlier one, and a missing or unreadable colour sets
        // 0.
        std::optional<std::uint32_t> c = color_arg(arg(args, 0));
        (name == "bgcolor" ? s.bgcolor : s.barcolor) = c ? *c : 0;
        return ScriptValue();
    }
    if (name == "alert") {
        // The check run is there to find the plots, so it leaves no alerts behind.
        if (s.collecting_plots) return ScriptValue();
        const ScriptValue* m = arg(args, 0);
        s.alerts.push_back({series::display_text(m ? script_value_text(*m) : "nil"), s.bar_index,
                            s.bars.empty() ? 0 : s.bars.back().time});
        s.text_bytes += alert_bytes(s.alerts.back());
        // Dropping a block at a time spares a shift of the whole vector on each call: the 501st
        // alert removes the oldest 100 and leaves 401. Their bytes are taken off before the erase,
        // while they can still be measured.
        if (s.alerts.size() > 500) {
            for (auto it = s.alerts.begin(); it != s.alerts.begin() + 100; ++it) s.text_bytes -= alert_bytes(*it);
            s.alerts.erase(s.alerts.begin(), s.alerts.begin() + 100);
        }
        return texts_kept(s);
    }
    if (name == "log" || name == "print") {
        if (s.collecting_plots) return ScriptValue();
        std::string line;
        // Past what a line can show, the rest of the values are not even read.
        for (std::size_t i = 0; i < args.size() && line.size() <= kLogLineRead; ++i) {
            if (i) line += ' ';
            line += script_value_text(args[i]);
        }
        s.log_lines.push_back(series::display_text(line));
        s.text_bytes += line_bytes(s.log_lines.back());
        // The log works the same way in smaller steps: the 201st line removes 50 and leaves 151.
        if (s.log_lines.size() > 200) {
            for (auto it = s.log_lines.begin(); it != s.log_lines.begin() + 50; ++it) s.text_bytes -= line_bytes(*it);
            s.log_lines.erase(s.log_lines.begin(), s.log_lines.begin() + 50);
        }
        return texts_kept(s);
    }
    // NaN and a missing argument are na; other numbers and bools are not. Anything else, such as a
    // string or a list, counts as na too.
    if (name == "na") {
        const ScriptValue* x = arg(args, 0);
        if (!x) return ScriptValue(true);
        if (x->is_number()) return ScriptValue(bool(std::isnan(x->as_number())));
        return ScriptValue(!x->is_bool());
    }
    if (name == "nz") {
        // The first of the two arguments that is a bool or a number other than NaN wins: nz(NaN,
        // 5) gives 5 and nz(NaN) gives 0.
        for (std::size_t i = 0; i < 2; ++i) {
            const ScriptValue* x = arg(args, i);
            if (x && x->is_bool()) return ScriptValue(x->as_bool() ? 1.0 : 0.0);
            if (x && x->is_number() && !std::isnan(x->as_number())) return ScriptValue(x->as_number());
        }
        return ScriptValue(0.0);
    }
    if (name == "open" || name == "high" || name == "low" || name == "close" || name == "volume" || name == "time") {
        const ScriptValue* a = arg(args, 0);
        double n = 0;
        if (a && a->is_bool()) n = a->as_bool() ? 1 : 0;
        else if (a && a->is_number() && !std::isnan(a->as_number())) n = std::trunc(std::max(0.0, a->as_number()));
        // Comparing as doubles before the cast lets a huge or infinite offset give NaN. It also
        // catches an empty history, where the index below would wrap. With 3 bars, offset 2 reads
        // index 0, the oldest.
        if (n >= double(s.bars.size())) return ScriptValue(std::nan(""));
        return ScriptValue(bar_field(s.bars[s.bars.size() - 1 - std::size_t(n)], name));
    }
    if (name == "hline" || name == "strategy" || name == "indicator")
        return std::unexpected(fmt::format("{}() goes at the top of the script, not inside on_bar.", name));
    // Names such as input.foo arrive here, since the exact list in host_call lets them through.
    if (name.size() > 6 && name.starts_with("input."))
        return std::unexpected(std::string("input.* goes at the top of the script, not inside on_bar."));
    return std::unexpected(fmt::format("{}() doesn't exist.", name));
}

bool host_texts_covered(HostState& s, std::uint64_t more) {
    // The limit is read on each call, so a changed budget applies from the next text on.
    const std::uint64_t most = engine_budgets().memory;
    std::uint64_t held = s.text_bytes;
    if (s.broker) held += engine::kBrokerCopies * engine::broker_text_bytes(*s.broker);
    // The order matters: the first test keeps most - held from wrapping, and the second does the
    // same for held + more. With a limit of 100 and 90 held, 11 more are refused.
    if (held > most || more > most - held || !s.text_grant.cover(held + more, most)) return false;
    // Shrinks the grant to present needs, so the room of dropped alerts and lines goes back to the
    // process's account.
    s.text_grant.trim(held + more);
    return true;
}

}  // namespace orv::script
