/*
 * Builds, draws and saves the form in which the user creates or edits an alert. Each opening
 * function works out what to watch and ends in alert_dialog_frame, which lists what the chart
 * offers, selects an entry and sets the starting level. alert_dialog_body then draws that form
 * every frame and edits the AlertDialog in place, so the form's state lives in the frame's shared
 * pointer between calls. Saving turns the form into an alert, checks it and stores it; a failure
 * leaves its text in the form and keeps the dialog open.
 */
#include "app/alerts/alert_dialog.hpp"

#include "app/alerts/alerts.hpp"

#include "app/chart_slot.hpp"
#include "app/chart/mod/drawing_tools.hpp"
#include "app/chart/mod/studies.hpp"
#include "app/chart/view/mapping.hpp"
#include "app/live_prices.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/ui/imgui_painter.hpp"
#include "app/widgets/choices.hpp"
#include "app/widgets/number_text.hpp"
#include "app/widgets/widget_ui.hpp"
#include "base/clock.hpp"
#include "base/text.hpp"
#include "core/settings.hpp"
#include "core/symbol_text.hpp"
#include "core/tick.hpp"
#include "core/timeframe.hpp"
#include "core/workspace.hpp"
#include "engine/alerts/alert_delivery.hpp"
#include "engine/alerts/alert_email.hpp"
#include "engine/alerts/alert_plot.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "engine/alerts/alert_trigger.hpp"
#include "pine/compile.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <cstdlib>

namespace orv::app {

namespace {

using engine::Alert;
using engine::AlertFreq;
using engine::AlertOp;
namespace condition = engine::condition;

// Indexed by the numeric value of AlertOp, and a picked index is cast back to it, so the order
// must follow the enum.
constexpr std::array<std::string_view, 5> kOpNames = {"Crossing", "Crossing up", "Crossing down", "Greater than",
                                                      "Less than"};
// Tied to AlertFreq in the same way: the position is the enum's value.
constexpr std::array<std::string_view, 4> kFreqNames = {"Only once", "Once per bar", "Once per bar close",
                                                        "Every time"};
constexpr std::string_view kMessageHint = "e.g. {{ticker}} crossed at {{close}}";
constexpr float kColumnGap = 12.0f;

// A condition type without an op member, such as a script's alert, reads as Crossing. The requires
// test is made at compile time for each type the variant holds.
AlertOp condition_op(const engine::Condition& c) {
    return std::visit(
        [](const auto& x) {
            if constexpr (requires { x.op; }) return x.op;
            else return AlertOp::Crossing;
        },
        c);
}

std::vector<std::string> texts(std::span<const std::string_view> names) { return {names.begin(), names.end()}; }

// A plot's newest finite value at the decimals the chart's legend writes it
// with: an RSI alert starts at 64.11, not at 64.11403797.
std::optional<double> plot_start_value(const Chart& chart, const StudyEntry& study, std::size_t plot) {
    const auto& values = study.instance.outputs.values;
    // A study may have fewer computed outputs than its entry declares plots.
    if (plot >= values.size()) return std::nullopt;
    // Searched from the back, since the newest bars can hold NaN where the plot draws nothing.
    const auto last =
        std::find_if(values[plot].rbegin(), values[plot].rend(), [](double v) { return std::isfinite(v); });
    if (last == values[plot].rend()) return std::nullopt;
    const series::BuiltinEntry& entry = *study.instance.entry;
    const PaneValueFormat f = price_decimals_for(chart, std::uint8_t(entry.value_format), entry.decimals);
    // The short large-number form (volumes) has no decimals to keep: whole units.
    const std::uint64_t decimals = f.kind == 0 ? f.decimals : f.kind == 1 ? f.own_decimals : 0;
    // 64.11403797 at two decimals gives a scale of 100, then 6411.4 rounds to 6411 and comes back
    // as 64.11. The cap of 10 keeps the scale within reason.
    const double scale = std::pow(10.0, double(std::min<std::uint64_t>(decimals, 10)));
    const double rounded = std::round(*last * scale) / scale;
    // A huge value times the scale can overflow to infinity; the unrounded value is used then.
    return std::isfinite(rounded) ? rounded : *last;
}

}  // namespace

// Lists what an alert on this chart can watch: the price, then each study's plots and script
// alerts, then the drawings. The price entry must stay first, because alert_dialog_body looks for
// it at the front to fill in a late price.
std::vector<AlertSource> alert_sources(const Chart& chart, std::span<const ChartScript> scripts,
                                       std::string_view symbol_id, double price) {
    std::vector<AlertSource> out;
    out.push_back(
        {condition::Price{AlertOp::Crossing, price}, "Price: " + std::string(core::symbol_ticker(symbol_id))});
    for (const StudyEntry& s : chart.studies) {
        const series::BuiltinEntry* entry = s.instance.entry;
        if (!entry) continue;
        // Named as the legend names the study, its inputs after its name, so
        // that two studies of one script are told apart.
        const std::string named = study_title(s, true);
        for (std::size_t i = 0; i < entry->plots.size(); ++i) {
            const series::PlotSpec& plot = entry->plots[i];
            // Skipped plots still count in i, so the index stored in a condition is the plot's
            // place in entry->plots and not its place in this list.
            if (plot.style == series::PlotStyle::Shape || plot.style == series::PlotStyle::Hidden) continue;
            const std::string title = engine::plot_alert_title(entry->short_name, plot);
            // Named by the study's saved key; the running id (uid) is written as 0.
            out.push_back({condition::Plot{0, entry->short_name, i, title, AlertOp::Crossing, std::nullopt, s.key,
                                           entry->source_digest},
                           named + ": " + plot.title, plot_start_value(chart, s, i)});
        }
        // A study with no chart script behind it offers its plots only.
        const auto script = std::ranges::find_if(scripts, [&](const ChartScript& c) { return c.study_id == s.id; });
        if (script == scripts.end()) continue;
        if (script->program) {
            for (const pine::AlertDecl& a : script->program->alerts)
                out.push_back({condition::Script{0, entry->short_name, a.title, s.key}, named + ": " + a.title});
        } else if (script->language == ScriptLang::Python) {
            continue;  // a Python script's calls are not read here
        }
        // An empty title stands for any alert() call. A script that isn't Python gets this entry
        // even while it has no compiled program.
        out.push_back({condition::Script{0, entry->short_name, std::nullopt, s.key}, named + ": any alert() call"});
    }
    // Drawings from which drawing_line gets no line are left out.
    for (const Drawing& d : chart.drawings)
        if (const auto line = drawing_line(d, AlertOp::Crossing))
            out.push_back({*line, "Drawing: " + std::string(drawing_tool_label(d.tool)) + " #" + std::to_string(d.id)});
    return out;
}

// Finds the entry that a stored or requested condition refers to, whatever its op and level, or
// nothing when the chart no longer offers it. The caller then adds an entry of its own.
std::optional<std::size_t> matching_source(std::span<const AlertSource> sources, const engine::Condition& c) {
    if (const auto* a = std::get_if<condition::Plot>(&c)) {
        // The study's plot at the stored index while it has the stored title
        // (any, for an alert stored without one); else the one plot of that
        // title. An alert whose plot is neither keeps its own entry.
        auto plot_of = [&](std::size_t i) {
            const auto* b = std::get_if<condition::Plot>(&sources[i].condition);
            return b && !a->study_key.empty() && b->study_key == a->study_key ? b : nullptr;
        };
        // Covers a plot that has moved: an alert on plot 2 titled Signal still finds Signal at
        // index 3 once another title sits at 2. The loop goes on after a title match, because a
        // later entry may still match by index and title.
        std::optional<std::size_t> titled;
        bool twice = false;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const auto* b = plot_of(i);
            if (!b) continue;
            if (b->plot == a->plot && (a->title.empty() || b->title == a->title)) return i;
            if (a->title.empty() || b->title != a->title) continue;
            twice = titled.has_value();
            titled = i;
        }
        // Two plots with the wanted title leave no way to tell which one was meant, so neither is
        // chosen.
        return twice ? std::nullopt : titled;
    }
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const engine::Condition& s = sources[i].condition;
        // A study's entries by its saved key: an alert stored without one matches none.
        if (const auto* a = std::get_if<condition::Script>(&c)) {
            if (const auto* b = std::get_if<condition::Script>(&s);
                b && !a->study_key.empty() && b->study_key == a->study_key && b->title == a->title)
                return i;
        } else if (const auto* a = std::get_if<condition::Line>(&c)) {
            // A line stored without a drawing matches none, even another line without one.
            if (const auto* b = std::get_if<condition::Line>(&s); b && a->drawing && b->drawing == a->drawing) return i;
        } else if (std::holds_alternative<condition::Price>(c)) {
            // The level is not compared, since there is one price entry; alert_dialog_frame writes
            // the alert's own level into it.
            if (std::holds_alternative<condition::Price>(s)) return i;
        }
    }
    return std::nullopt;
}

std::optional<double> parse_alert_value(std::string_view text) {
    // The words for infinity and not-a-number read too: saving then says "Enter a price.".
    return read_number_text(text, NumberTextRule{.kind = NumberKind::Decimal, .words = true});
}

// 64.11 is written as 64.11000000 and cut back to 64.11; 100 becomes 100.00000000, then "100." and
// then 100. The zeros before the point survive because the first loop stops at the point. NaN and
// infinity give an empty text.
std::string alert_value_text(double v) {
    if (!std::isfinite(v)) return {};
    std::string t = fmt::format("{:.8f}", v);
    while (!t.empty() && t.back() == '0') t.pop_back();
    while (!t.empty() && t.back() == '.') t.pop_back();
    return t;
}

// Works on a copy and leaves the form as it is, so a refused save loses nothing. The first problem
// found is the one returned.
std::expected<Alert, std::string> alert_from_dialog(const AlertDialog& d, std::int64_t now_ms) {
    Alert a = d.alert;
    if (d.selected >= d.sources.size()) return std::unexpected(std::string(kEnterPrice));
    // Only the op and level are taken from the form's fields; what is watched stays as the source
    // describes it. A script condition has neither and passes through unchanged.
    engine::Condition c = d.sources[d.selected].condition;
    if (std::holds_alternative<condition::Price>(c)) {
        c = condition::Price{d.op, d.value};
    } else if (auto* l = std::get_if<condition::Line>(&c)) {
        l->op = d.op;
    } else if (auto* p = std::get_if<condition::Plot>(&c)) {
        p->op = d.op;
        // An empty value means that the plot is compared with the price.
        p->value = d.compare_with_price ? std::nullopt : std::optional<double>(d.value);
    }
    if (auto ok = engine::check_alert_condition(c); !ok) return std::unexpected(std::move(ok.error().message));
    a.condition = std::move(c);
    // The days count from the moment of saving: 30 days add 2,592,000,000 ms, more than 32 bits
    // hold, which is why the clamp is done in 64 bits.
    a.expires = d.expires_on
                    ? std::optional<std::int64_t>(now_ms + std::clamp<std::int64_t>(d.expiry_days, 1, 365) * 86'400'000)
                    : std::nullopt;
    if (auto problem = engine::webhook_address_problem(a.webhook)) return std::unexpected(std::move(*problem));
    return a;
}

// With edit the form opens on that alert and watch is ignored; with watch alone it is a new alert
// on that condition; with neither it starts on the price.
AlertDialogFrame alert_dialog_frame(const AlertDialogContext& cx, std::optional<Alert> edit,
                                    std::optional<engine::Condition> watch) {
    const Chart& chart = cx.chart;
    const std::optional<double> known = latest_price(cx.chart, cx.hub_state, chart.symbol.id);
    // An unknown price goes into the price entry as 0, which alert_dialog_body later reads as "not
    // known yet".
    const double price = known.value_or(0.0);
    auto form = std::make_shared<AlertDialog>();
    AlertDialog& d = *form;
    d.sources = alert_sources(chart, cx.scripts, chart.symbol.id, price);
    // Without a price (offline, before the first bar) the value stays empty
    // rather than reading as a level of 0.
    d.value = known.value_or(std::numeric_limits<double>::quiet_NaN());
    d.name_hint = std::string(core::symbol_ticker(chart.symbol.id));
    if (auto chat = core::get_setting(cx.workspace, core::setting_key::telegram_chat_id); chat && *chat)
        d.telegram_ready = !base::trim(**chat).empty();
    d.email_ready = engine::email_settings(cx.workspace).has_value();
    // Copies the condition out of edit before edit is moved from below.
    const std::optional<engine::Condition> pick = edit ? std::optional(edit->condition) : watch;
    if (edit) {
        d.alert = std::move(*edit);
    } else {
        // A new alert belongs to the chart's symbol and timeframe at the moment of opening; an
        // edited one keeps its own.
        d.alert.symbol = chart.symbol.id;
        d.alert.tf = core::format_timeframe(chart.tf);
    }
    if (pick) {
        if (const auto at = matching_source(d.sources, *pick)) {
            d.selected = *at;
        } else {
            // The condition's study or drawing may be gone from this chart, or belong to another
            // one. Giving it an entry of its own keeps an edit from quietly switching to something
            // else.
            d.sources.push_back({*pick, engine::alert_condition_text(*pick)});
            d.selected = d.sources.size() - 1;
        }
        if (!std::holds_alternative<condition::Script>(*pick)) d.op = condition_op(*pick);
        // The picked entry starts from the alert's own level, also when the
        // user comes back to it after choosing another.
        if (const auto* p = std::get_if<condition::Price>(&*pick)) {
            d.value = p->value;
            d.sources[d.selected].condition = *p;
        }
        if (const auto* p = std::get_if<condition::Plot>(&*pick)) {
            // Without a level the plot is compared with the price, and d.value keeps the current
            // price in case the user switches to a value.
            d.compare_with_price = !p->value;
            if (p->value) d.value = *p->value;
            // value_follows_watch reads start, so this brings the alert's level back when the user
            // returns to the entry.
            if (p->value) d.sources[d.selected].start = p->value;
        }
        // A new alert starts as Crossing, whatever op the requested condition came with.
        if (!edit) d.op = AlertOp::Crossing;
    }
    d.expires_on = d.alert.expires.has_value();
    AlertDialogFrame frame;
    if (d.alert.id != 0) frame.alert_id = std::uint64_t(d.alert.id);
    frame.form = std::move(form);
    return frame;
}

// Prefers the study's first plot, then its first script alert, and falls back to the plain price
// dialog when the study is gone or offers neither.
AlertDialogFrame study_alert_dialog_frame(const AlertDialogContext& cx, std::uint64_t study_id) {
    const Chart& chart = cx.chart;
    const auto s = std::ranges::find_if(chart.studies, [&](const StudyEntry& e) { return e.id == study_id; });
    if (s == chart.studies.end()) return alert_dialog_frame(cx, std::nullopt);
    const std::string& key = s->key;
    // The price passed here is a dummy: only the study's entries are looked at, and
    // alert_dialog_frame builds its own list with the real price.
    for (const AlertSource& src : alert_sources(chart, cx.scripts, chart.symbol.id, 0.0))
        if (const auto* p = std::get_if<condition::Plot>(&src.condition); p && p->study_key == key) {
            // A study's alert compares with a level of the study, starting at its last value (an
            // RSI is never near the price).
            condition::Plot plot = *p;
            // A study with no finite value yet leaves this empty, and the form then opens on
            // comparing with the price.
            plot.value = src.start;
            return alert_dialog_frame(cx, std::nullopt, plot);
        }
    for (const AlertSource& src : alert_sources(chart, cx.scripts, chart.symbol.id, 0.0))
        if (const auto* p = std::get_if<condition::Script>(&src.condition); p && p->study_key == key)
            return alert_dialog_frame(cx, std::nullopt, src.condition);
    return alert_dialog_frame(cx, std::nullopt);
}

// A drawing that is gone, or that gives no line, opens the plain price dialog instead.
AlertDialogFrame drawing_alert_dialog_frame(const AlertDialogContext& cx, std::uint64_t drawing_id) {
    const Chart& chart = cx.chart;
    const auto d = std::ranges::find_if(chart.drawings, [&](const Drawing& x) { return x.id == drawing_id; });
    if (d != chart.drawings.end())
        if (const auto line = drawing_line(*d, AlertOp::Crossing)) return alert_dialog_frame(cx, std::nullopt, *line);
    return alert_dialog_frame(cx, std::nullopt);
}

AlertDialogFrame price_alert_dialog_frame(const AlertDialogContext& cx, double level) {
    // A level read off the pointer's height has more digits than the symbol trades in.
    level = core::round_to_tick(level, cx.chart.symbol.tick_size);
    return alert_dialog_frame(cx, std::nullopt, condition::Price{AlertOp::Crossing, level});
}

// Returns true once the alert is stored. On false the reason is in d.error, which the body shows
// under the form.
bool save_alert_dialog(core::StoreWrite can_write, const AlertDialogContext& cx, AlertDialog& d) {
    auto built = alert_from_dialog(d, base::system_clock().now_ms());
    if (!built) {
        d.error = std::move(built.error());
        return false;
    }
    // Has to come before the store, which takes the alert by move.
    cx.refresh_spec(*built);
    if (auto stored = engine::alert_to_json(can_write, cx.alerts, cx.workspace, std::move(*built)); !stored) {
        d.error = stored.error().message;
        return false;
    }
    d.error.clear();
    return true;
}

namespace {

// Until the user types a level, "Value" follows what is watched: the price
// entry's price, a plot's last value.
void value_follows_watch(AlertDialog& d) {
    // A level the user has typed is never overwritten by choosing something else to watch.
    if (d.value_typed || d.selected >= d.sources.size()) return;
    const AlertSource& s = d.sources[d.selected];
    std::optional<double> start = s.start;
    // The price entry carries its level in the condition and not in start. Lines and script alerts
    // have neither, so the value stays as it was.
    if (const auto* p = std::get_if<condition::Price>(&s.condition)) start = p->value;
    if (!start) return;
    d.value = *start;
    // Dropping the text makes value_field write it anew from d.value; otherwise the field would go
    // on showing the old number.
    d.value_text.reset();
}

void op_drop_down(DialogEnv& env, AlertDialog& d, float width) {
    const auto names = texts(kOpNames);
    if (const auto c = drop_down(env, "alert-op", width, kOpNames[std::size_t(d.op)], names, std::size_t(d.op)))
        d.op = AlertOp(*c);
}

void value_field(DialogEnv& env, AlertDialog& d, std::string_view id, float width) {
    // Written from the number only when there is no text, so half-typed input such as "1." isn't
    // turned back into "1" on the next frame.
    if (!d.value_text) d.value_text = alert_value_text(d.value);
    if (dialog_text_field(id, "Price", *d.value_text, width, false)) {
        // Set by any edit, even one that doesn't read as a number yet, so a change of entry leaves
        // the user's text alone.
        d.value_typed = true;
        if (const auto v = parse_alert_value(*d.value_text)) d.value = *v;
    }
    // Text that is no number keeps no part of it: the field says so and Create waits.
    if (!parse_alert_value(*d.value_text)) refuse_number_field(env, id, NumberKind::Decimal);
}

// Two labelled controls side by side in columns of floor((W - 12) / 2).
template <class Left, class Right>
void two_columns(DialogEnv& env, float w, std::string_view left_label, std::string_view right_label, Left left,
                 Right right) {
    // With w at 401 this is floor(194.5), so each column is 194 wide and the right one starts 206
    // after the left.
    const float col = std::floor((w - kColumnGap) / 2.0f);
    const float left_x = ImGui::GetCursorPosX();
    dialog_field_label(env, left_label);
    ImGui::SameLine(left_x + col + kColumnGap);
    dialog_field_label(env, right_label);
    left(col);
    ImGui::SameLine(left_x + col + kColumnGap);
    // The group keeps further lines of the right control in its column and makes its parts count
    // as one item.
    ImGui::BeginGroup();
    right(col);
    ImGui::EndGroup();
}

// A channel that is not set up cannot be chosen (one chosen before can still be cleared).
void channel_check(DialogEnv& env, std::string_view id, bool& on, std::string_view label, bool ready) {
    // Decided once, before dialog_check can change on. Testing on again afterwards could leave
    // BeginDisabled and EndDisabled unpaired.
    const bool enabled = ready || on;
    if (!enabled) ImGui::BeginDisabled();
    dialog_check(env, id, on, label);
    if (!enabled) ImGui::EndDisabled();
    // Without the flag ImGui reports a disabled item as not hovered, and the tooltip would never
    // show.
    if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%.*s", int(kChannelNotSetUp.size()), kChannelNotSetUp.data());
}

void delivery_row(DialogEnv& env, AlertDialog& d) {
    Alert& a = d.alert;
    dialog_check(env, "alert-notify", a.notify, "Notification");
    ImGui::SameLine(0.0f, 16.0f);
    dialog_check(env, "alert-sound", a.sound, "Sound");
    ImGui::SameLine(0.0f, 16.0f);
    channel_check(env, "alert-telegram", a.telegram, "Telegram", d.telegram_ready);
    ImGui::SameLine(0.0f, 16.0f);
    channel_check(env, "alert-email", a.email, "E-mail", d.email_ready);
    dialog_space(6.0f);
    dialog_field_label(env, "Webhook URL");
    dialog_text_field("alert-webhook", "https://", a.webhook, -1.0f, false);
    // The same check that refuses the save runs here every frame, so the problem shows while the
    // address is being typed.
    if (const auto problem = engine::webhook_address_problem(a.webhook)) {
        dialog_space(2.0f);
        dialog_text(env, {FontFamily::Proportional, 12.0f}, env.palette[kWarning], *problem);
    }
}

void alert_dialog_form(AlertDialog& d, DialogEnv& env) {
    const float w = ImGui::GetContentRegionAvail().x;
    // With no sources at all even 0 is out of range, which is why the lines below also test for an
    // empty list.
    if (d.selected >= d.sources.size()) d.selected = 0;
    dialog_field_label(env, "Watch");
    {
        std::vector<std::string> labels;
        for (const AlertSource& s : d.sources) labels.push_back(s.label);
        const std::string face = d.sources.empty() ? std::string() : d.sources[d.selected].label;
        // Picking the entry that is already selected changes nothing, so the level isn't reset.
        if (const auto c = drop_down(env, "alert-watch", w, face, labels, d.selected); c && *c != d.selected) {
            d.selected = *c;
            value_follows_watch(d);
        }
    }
    dialog_space(8.0f);
    // Read after the drop-down, so the fields below fit a new choice in the same frame. One branch
    // is a temporary, so c is a copy that lives to the end of the function. A script alert matches
    // none of the branches and shows no fields of its own.
    const engine::Condition& c = d.sources.empty() ? engine::Condition{} : d.sources[d.selected].condition;
    if (std::holds_alternative<condition::Price>(c)) {
        two_columns(
            env, w, "When it's", "Value", [&](float col) { op_drop_down(env, d, col); },
            [&](float col) { value_field(env, d, "alert-value", col); });
        dialog_space(8.0f);
    } else if (std::holds_alternative<condition::Line>(c)) {
        dialog_field_label(env, "When the price is");
        op_drop_down(env, d, w);
        dialog_space(8.0f);
    } else if (std::holds_alternative<condition::Plot>(c)) {
        two_columns(
            env, w, "When it's", "Compared with", [&](float col) { op_drop_down(env, d, col); },
            [&](float col) {
                place_widget(env, "alert-compare", [&](WidgetUi& ui) {
                    ui.begin_row(32.0f);
                    const Rect first = choice_option(ui, env.palette, d.compare_with_price, true, "Price").rect;
                    const Rect second = choice_option(ui, env.palette, d.compare_with_price, false, "A value").rect;
                    ui.end_row();
                    // Reports the full column width and the taller of the two options, so the
                    // layout reserves the whole cell.
                    return Rect{{first.min.x, std::min(first.min.y, second.min.y)},
                                {first.min.x + col, std::max(first.max.y, second.max.y)}};
                });
            });
        dialog_space(8.0f);
        // Comparing with the price needs no level; d.value is kept, so switching back brings it up
        // again.
        if (!d.compare_with_price) {
            dialog_field_label(env, "Value");
            value_field(env, d, "alert-plot-value", w);
            dialog_space(8.0f);
        }
    }
    two_columns(
        env, w, "Trigger", "Expires",
        [&](float col) {
            const auto names = texts(kFreqNames);
            const std::size_t f = std::size_t(d.alert.freq);
            if (const auto ch = drop_down(env, "alert-freq", col, kFreqNames[f], names, f))
                d.alert.freq = AlertFreq(*ch);
        },
        [&](float) {
            dialog_check(env, "alert-expires", d.expires_on, d.expires_on ? "After" : "Never");
            if (d.expires_on) {
                ImGui::SameLine(0.0f, 8.0f);
                // The range is the one alert_from_dialog clamps to.
                drag_int(env, "alert-expiry-days", d.expiry_days, 0.2, 1, 365, 96.0f);
                ImGui::SameLine(0.0f, 4.0f);
                dialog_text(env, {FontFamily::Proportional, 12.5f}, env.palette[kWeakText], "days");
            }
        });
    dialog_separator_line(env);
    dialog_field_label(env, "Name");
    dialog_text_field("alert-name", d.name_hint, d.alert.name, -1.0f, false);
    dialog_space(8.0f);
    dialog_field_label(env, "Message");
    {
        // ImGui edits a fixed buffer, so the message is copied into one with 1024 spare bytes each
        // frame: 300 characters get 1324 bytes. The added bytes are zeros and end the text.
        std::string buffer = d.alert.message;
        buffer.resize(std::max<std::size_t>(d.alert.message.size() + 1024, 1024));
        ImGui::InputTextMultiline("##alert-message", buffer.data(), buffer.size(),
                                  {w, ImGui::GetTextLineHeight() * 4.0f + 8.0f});
        // ImGui's multi-line field takes no hint text, so the hint is drawn over it while the
        // field is empty and not being edited.
        if (d.alert.message.empty() && !ImGui::IsItemActive()) {
            const ImVec2 at = ImGui::GetItemRectMin();
            ImGui::GetWindowDrawList()->AddText({at.x + 6.0f, at.y + 4.0f}, to_imgui_colour(env.palette[kFaintText]),
                                                kMessageHint.data(), kMessageHint.data() + kMessageHint.size());
        }
        // Reading it back as a C string stops at the first zero and drops the spare bytes.
        d.alert.message = buffer.c_str();
    }
    dialog_separator_line(env);
    dialog_field_label(env, "Notify me");
    delivery_row(env, d);
}

}  // namespace

// Draws one frame of the dialog and returns true when it is finished: cancelled, saved or deleted.
// While it returns false, the same frame must be passed in again, since it holds what the user has
// entered.
bool alert_dialog_body(core::StoreWrite can_write, AlertDialogFrame& frame, const AlertDialogContext& cx,
                       DialogEnv& env) {
    if (!frame.form) return true;  // the window's entry opens a fresh one
    AlertDialog& d = *frame.form;
    // A dialog opened before the first price arrived takes it when it comes,
    // into "Value" only while the price is what is watched (a study's level
    // of 0 is a level).
    if (!d.alert.id && !d.sources.empty())
        if (auto* p = std::get_if<condition::Price>(&d.sources.front().condition); p && p->value == 0.0)
            if (const auto price = latest_price(cx.chart, cx.hub_state, cx.chart.symbol.id); price && *price != 0.0) {
                // The entry takes the price even if the user has typed a level or picked something
                // else; only the visible value is guarded below.
                p->value = *price;
                if (!d.value_typed && !std::isfinite(d.value) && d.selected == 0) {
                    d.value = *price;
                    d.value_text.reset();
                }
            }
    // As tall as the form while the window has room for it; beyond, it scrolls.
    const float form_h = dialog_part_height(env, "alert-form", d.form_height, 200.0f);
    // Flattened, so that Tab walks the form's fields and not the form as one block.
    ImGui::BeginChild("##alert-form", {0.0f, form_h}, false, ImGuiWindowFlags_NavFlattened);
    alert_dialog_form(d, env);
    // Measured after drawing and used on the next frame, so the dialog follows the form as fields
    // come and go. It never falls below 120.
    d.form_height = std::max(120.0f, ImGui::GetCursorPosY() + 4.0f);
    ImGui::EndChild();
    if (!d.error.empty()) {
        dialog_space(4.0f);
        dialog_text(env, {FontFamily::Proportional, 13.0f}, env.palette[kDown], d.error, true);
    }
    dialog_space(10.0f);
    const bool editing = d.alert.id != 0;
    const std::string_view primary = editing ? "  Save  " : "  Create  ";
    // The whole row is measured before any button is drawn, because push_right needs its full
    // width to line it up on the right.
    float buttons = dialog_button_width(env, primary) + 8.0f + dialog_button_width(env, "Cancel");
    if (editing) buttons += 8.0f + dialog_button_width(env, "Delete");
    push_right(buttons);
    if (editing) {
        // The result of the removal decides whether the dialog is finished.
        if (dialog_button(env, ActionKind::Danger, true, "Delete")) return cx.remove_alert(can_write, d.alert.id);
        same_line();
    }
    if (dialog_button(env, ActionKind::Secondary, true, "Cancel")) return true;
    same_line();
    const bool pressed = dialog_button(env, ActionKind::Primary, true, primary);
    // ImGui gives the rectangle of the last item, so it has to be read before anything else is
    // drawn. It is kept in screen coordinates.
    const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
    d.primary_button = std::array<float, 4>{lo.x, lo.y, hi.x, hi.y};
    // Saving waits until the rectangle is recorded, so primary_button is also current on the frame
    // of the click.
    if (pressed) return save_alert_dialog(can_write, cx, d);
    return false;
}

}  // namespace orv::app
