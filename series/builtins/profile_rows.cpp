/*
 * Describes four catalogue rows and appends them to the caller's list. No figures are worked out
 * here: the rows share one factory, which ignores its inputs and makes an EmptyStudy. The two
 * profile rows start from the same set of inputs, built afresh for each with its own width, while
 * the other two list their own.
 */
#include "series/builtins/profile_rows.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "series/builtins/common.hpp"

namespace orv::series {

using namespace rows;

// Each call returns a new vector, so one row can drop an input without touching the other's.
std::vector<InputSpec> builtin_catalog_profile(double width) {
    const std::string style = "Style";
    return {int_input("rows", "Number of rows", 24, 1, 1000),
            float_input("va", "Value area volume %", 70.0, 0.0, 100.0, 1.0),
            choice_input("volume", "Volume", "Up/Down", {"Up/Down", "Total"}),
            float_input("width", "Width %", width, 1.0, 100.0, 1.0),
            choice_input("placement", "Placement", "Right", {"Right", "Left"}),
            bool_input("poc", "Show POC", true),
            bool_input("va_lines", "Show value area high and low", false),
            grouped(color_input("up", "Up volume", "#2962FF4D"), style),
            grouped(color_input("down", "Down volume", "#FBC02D4D"), style),
            grouped(color_input("va_up", "Value area up", "#2962FFB3"), style),
            grouped(color_input("va_down", "Value area down", "#FBC02DB3"), style),
            grouped(color_input("poc_color", "POC", "#FF0000FF"), style)};
}

namespace {
std::unique_ptr<Study> empty_factory(const Inputs&) { return std::make_unique<EmptyStudy>(); }
}  // namespace

void add_profile_rows(std::vector<BuiltinEntry>& list) {
    BuiltinEntry vpvr = row("vpvr", "Volume Profile Visible Range", "VPVR", &empty_factory, 0, 0, 0, kVolume);
    vpvr.inputs = builtin_catalog_profile(30.0);
    list.push_back(std::move(vpvr));

    BuiltinEntry vpsv = row("vpsv", "Session Volume Profile", "SVP", &empty_factory, 0, 0, 0, kVolume);
    vpsv.inputs = builtin_catalog_profile(70.0);
    // The match is by key: if "placement" were renamed in the shared inputs, this would remove
    // nothing and raise no error. The remaining inputs keep their order.
    std::erase_if(vpsv.inputs, [](const InputSpec& s) { return s.key == "placement"; });
    list.push_back(std::move(vpsv));

    BuiltinEntry vap = row("vap", "Visible Average Price", "VAP", &empty_factory, 0, 0, 0, kTrend);
    vap.inputs = {color_input("color", "Line", "#FF9800FF"), int_input("width", "Line width", 1, 1, 4)};
    list.push_back(std::move(vap));

    BuiltinEntry seasonal = row("seasonality", "Seasonality", "Seasonality", &empty_factory, 1, 2, 1, kTrend);
    seasonal.inputs = {int_input("years", "Number of years", 3, 1, 10)};
    list.push_back(std::move(seasonal));
}

}  // namespace orv::series
