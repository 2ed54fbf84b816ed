#include "pine/natives/draw_args.hpp"

#include <cmath>

#include "pine/natives/args.hpp"

namespace orv::pine {

std::optional<std::int64_t> drawing_x_arg(const Value& v) { return arg_int(v); }

std::int64_t drawing_x_or_na(const Value& v) { return drawing_x_arg(v).value_or(series::kXNa); }

Value drawing_x_value(std::int64_t x) { return x == series::kXNa ? Value::na() : Value::integer(x); }

double drawing_price_arg(const Value& v) { return numeric_view(v); }

std::uint32_t drawing_color_arg(const Value& v, std::uint32_t fallback) {
    return v.tag == ValueTag::Color ? v.small : fallback;
}

double drawing_width_arg(const Value& v) {
    const double w = drawing_price_arg(v);
    return std::isnan(w) ? 1.0 : w;
}

series::XLoc drawing_xloc_arg(const Value& v) {
    return v.tag == ValueTag::String && v.text() == "xloc.bar_time" ? series::XLoc::BarTime : series::XLoc::BarIndex;
}

bool drawing_flag_arg(const Value& v) { return truth(v); }

std::string text_arg(const Value& v, std::string_view prefix, std::string_view fallback) {
    if (v.tag == ValueTag::String) {
        std::string_view t = v.text();
        if (t.starts_with(prefix)) t.remove_prefix(prefix.size());
        return std::string(t.size() > kLongestDrawingName ? fallback : t);
    }
    if (v.tag == ValueTag::Int) return std::to_string(v.i);
    return std::string(fallback);
}

series::SharedText display_text_arg(const Value& v) {
    if (v.tag == ValueTag::Na) return {};
    if (v.tag != ValueTag::String) return display_text_arg(Value::string(value_to_string(v)));
    if (v.len == 0) return {};
    auto held = std::make_shared<const Value>(v);
    return series::SharedText(std::shared_ptr<const std::string>(held, &held->text_block->text));
}

namespace {
// A point's index or time field: unreadable values count 0.
std::int64_t chart_point_coordinate(const Value& v) { return drawing_x_arg(v).value_or(0); }
}  // namespace

std::optional<ChartPoint> chart_point_arg(const PineHeap& heap, const Value& v) {
    if (v.tag != ValueTag::Object) return std::nullopt;
    const HeapObject* o = heap.get(v.small);
    const auto* p = o ? std::get_if<PineObject>(o) : nullptr;
    if (!p || p->type != kChartPointType || p->fields.size() < 3) return std::nullopt;
    return ChartPoint{chart_point_coordinate(p->fields[0]), chart_point_coordinate(p->fields[1]),
                      drawing_price_arg(p->fields[2])};
}

Value new_chart_point(PineHeap& heap, Value index, Value time, Value price) {
    PineObject p;
    p.type = kChartPointType;
    p.fields.reserve(3);
    p.fields.push_back(std::move(index));
    p.fields.push_back(std::move(time));
    p.fields.push_back(std::move(price));
    return Value::object(heap_alloc(heap, std::move(p)));
}

std::vector<Value> normalize_point_args(const std::vector<Value>& args, std::size_t a, std::size_t b) {
    if (a == b || args.size() < a) return args;
    // The remaining arguments came by position when they sit b - a places too
    // far left, which shows in the first places the coordinates would hold.
    bool by_position = false;
    for (std::size_t k = a; k < b; ++k) {
        if (k >= args.size()) break;
        if (!is_na(args[k])) {
            by_position = true;
            break;
        }
    }
    if (!by_position) return args;
    // The moved list may run past the parameters (by b - a places left na);
    // a call's list may also end before them, so nothing of it is cut.
    std::vector<Value> out(b);
    out.insert(out.end(), args.begin() + std::ptrdiff_t(a), args.end());
    return out;
}

}  // namespace orv::pine
