// The strategy properties dialog: ten of a strategy's declared properties
// edited over the declaration, stored as the keys that differ, and the
// script run again under them.
#include "app/dialogs/strategy_props/strategy_props.hpp"

#include "app/widgets/dialog_ui.hpp"
#include "app/format.hpp"
#include "app/scripting/props_cache.hpp"
#include "app/notes/save_notice.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "engine/props.hpp"

#include <imgui.h>

#include <cmath>

namespace orv::app {

namespace {

std::vector<std::string> labels(std::span<const std::string_view> items) { return {items.begin(), items.end()}; }

// An integer property edited through a float copy, clamped and truncated back every frame.
void whole_row(DialogEnv& env, std::string_view label, std::uint32_t& field, double shown, double min, double max,
               double speed, std::string_view suffix) {
    // The copy is written back each frame even if nobody dragged it, so a `shown` value that the
    // caller adjusted ends up in the field. Clamping comes before the conversion because a double
    // outside the range of `uint32_t` has no defined result: 3.7 becomes 3 and -2 becomes 0.
    form_label(env, label);
    double copy = shown;
    drag_double(env, label, copy, speed, min, max, 0, suffix);
    field = std::uint32_t(std::trunc(std::clamp(copy, 0.0, 4294967295.0)));
}

void float_row(DialogEnv& env, std::string_view label, double& field, double min, double max, double speed,
               std::string_view suffix, float width = 0.0f) {
    form_label(env, label);
    drag_double(env, label, field, speed, min, max, 6, suffix, width);
}

}  // namespace

std::string strategy_props_text(const base::json::Value& json) {
    // No overrides, or a value that is not an object, is stored as empty text rather than as "{}".
    if (!json.is_object() || json.as_object().empty()) return {};
    return base::json::to_compact(json);
}

void store_strategy_props(core::StoreWrite can_write, const StrategyPropsStore& cx, std::string_view script_id,
                          const base::json::Value& json) {
    // Each script has its own setting, found by its id behind this prefix.
    const std::string key = "strategy_props:" + std::string(script_id);
    const std::string text = strategy_props_text(json);
    // The cache follows only when `note_save` returns true, so it does not run ahead of the stored
    // setting. Empty text is cached as an empty object, which means readers get an object even if
    // `json` was something else.
    if (note_save(cx.notes, "strategy properties", core::put_setting(can_write, cx.workspace, key, text)))
        cx.cache.by_script.insert_or_assign(std::string(script_id), text.empty() ? base::json::Value::object() : json);
}

// The rows edit `f.edited` in place and leave `f.declared` alone; nothing is stored before Ok.
// Returns true on Cancel or Ok. `rerun` is set only by Ok and is not cleared here, so the caller
// has to start it as false.
bool strategy_props_body(core::StoreWrite can_write, StrategyPropsForm& f, const StrategyPropsStore& cx, DialogEnv& env,
                         bool& rerun) {
    engine::StrategyProps& e = f.edited;
    const Rgba heading = env.palette[kStrongText];
    ImGui::PushItemWidth(-1.0f);
    dialog_group_heading(env, "Capital and size", heading);
    // The limits come from the engine's own property table and are looked up at compile time, so
    // the dialog keeps no second set of numbers.
    constexpr auto kCapital = engine::strategy_prop_bounds(engine::strategy_prop::initial_capital);
    constexpr auto kSize = engine::strategy_prop_bounds("default_qty_value");
    constexpr auto kPyramiding = engine::strategy_prop_bounds("pyramiding");
    constexpr auto kCommission = engine::strategy_prop_bounds("commission_value");
    constexpr auto kSlippage = engine::strategy_prop_bounds("slippage");
    constexpr auto kMarginLong = engine::strategy_prop_bounds("margin_long");
    constexpr auto kMarginShort = engine::strategy_prop_bounds("margin_short");
    float_row(env, "Initial capital", e.initial_capital, kCapital.min, kCapital.max, 100.0, {});
    form_label(env, "Order size");
    // A fixed quantity drags in steps of 0.1, the other size types in whole steps. The field
    // leaves 118 free on its right: 110 for the drop-down and 8 for the gap.
    drag_double(env, "Order size", e.default_qty_value, e.default_qty_type == engine::QtyType::Fixed ? 0.1 : 1.0,
                kSize.min, kSize.max, 6, {}, ImGui::GetContentRegionAvail().x - 118.0f);
    same_line();
    const auto qty = static_cast<std::size_t>(e.default_qty_type);
    // The label index is capped at 2, so a larger stored value shows the third label instead of
    // reading past it. The index picked is cast straight to the enum, so the labels must stay in
    // the order of its values.
    if (auto c = drop_down(env, "qty-type", 110.0f, engine::kQtyTypeLabels[std::min<std::size_t>(qty, 2)],
                           labels(engine::kQtyTypeLabels), qty))
        e.default_qty_type = static_cast<engine::QtyType>(*c);
    // Raised to the minimum before it is shown; `whole_row` then writes the raised number back,
    // and the suffix picks " order" or " orders" by it too.
    const double pyramiding = std::max<double>(e.pyramiding, kPyramiding.min);
    whole_row(env, "Pyramiding", e.pyramiding, pyramiding, kPyramiding.min, kPyramiding.max, 0.1,
              noun_for_count(pyramiding, " order", " orders"));
    dialog_group_heading(env, "Costs", heading);
    form_label(env, "Commission");
    drag_double(env, "Commission", e.commission_value, 0.01, kCommission.min, kCommission.max, 6, {},
                ImGui::GetContentRegionAvail().x - 118.0f);
    same_line();
    const auto com = static_cast<std::size_t>(e.commission_type);
    if (auto c = drop_down(env, "commission-type", 110.0f, engine::kCommissionTypeLabels[std::min<std::size_t>(com, 2)],
                           labels(engine::kCommissionTypeLabels), com))
        e.commission_type = static_cast<engine::CommissionType>(*c);
    whole_row(env, "Slippage", e.slippage, double(e.slippage), kSlippage.min, kSlippage.max, 0.1,
              noun_for_count(double(e.slippage), " tick", " ticks"));
    dialog_group_heading(env, "Margin", heading);
    float_row(env, "Margin for long positions", e.margin_long, kMarginLong.min, kMarginLong.max, 1.0, " %");
    float_row(env, "Margin for short positions", e.margin_short, kMarginShort.min, kMarginShort.max, 1.0, " %");
    dialog_group_heading(env, "Fills", heading);
    form_label(env, "Fill orders on bar close");
    dialog_check(env, "fill-on-close", e.process_orders_on_close);
    // Popped before the buttons, whose early returns would otherwise leave the width on ImGui's
    // stack.
    ImGui::PopItemWidth();

    // Taken after all the rows, so an edit made in this frame already decides whether Reset is
    // enabled.
    const base::json::Value diff = engine::save_strategy_props_diff(f.edited, f.declared);
    const bool has_overrides = diff.is_object() && !diff.as_object().empty();
    dialog_space(10.0f);
    // Goes back to the declared values in the form only: the dialog stays open, and the stored
    // overrides remain until Ok saves the now empty difference.
    if (dialog_button(env, ActionKind::Secondary, has_overrides, "Reset")) f.edited = f.declared;
    same_line();
    // Room for the two buttons and the gap of 8 between them, which puts them at the right edge
    // while Reset stays on the left.
    push_right(dialog_button_width(env, "Cancel") + dialog_button_width(env, "Ok") + 8.0f);
    if (dialog_button(env, ActionKind::Secondary, true, "Cancel")) return true;
    same_line();
    if (dialog_button(env, ActionKind::Primary, true, "Ok")) {
        // The difference is computed again because Reset may have changed `f.edited` since `diff`
        // was taken.
        store_strategy_props(can_write, cx, f.script_id, engine::save_strategy_props_diff(f.edited, f.declared));
        // Set whether or not the store succeeded.
        rerun = true;
        return true;
    }
    return false;
}

}  // namespace orv::app
