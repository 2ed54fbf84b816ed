// The field tables of the chart's stored documents, for the model of the
// format (tests/support/doc_model.hpp): a study's look and its saved record,
// the chart style (a chart template), a chart's state with its panes and
// compared symbols, the layout, and the indicator templates and study
// defaults, with the few rules the program keeps beyond the format named
// where they are added.
#pragma once

#include "tests/support/doc_tables.hpp"

#include <string>
#include <vector>

namespace orv::test::doc {

// A colour: 0xRRGGBBAA as one unsigned 32-bit integer.
inline TypeRef colour() { return u32(); }

inline TypeRef line_style_model() {
    static const TypeRef model = units({"Solid", "Dashed", "Dotted"});
    return model;
}

// The value a record of `t` takes from an empty object: the default a
// record-valued field takes when it is missing.
inline std::string default_record_text(const TypeRef& t) {
    const Read read = read_document(t, "{}");
    return json_text(*read.value);
}

// `StudyLook` with its plots, levels and fills. The program's rule beyond
// the table: a level's value written as null (it was not finite) reads as
// not a number, written as null again.
inline TypeRef study_look_model() {
    static const TypeRef model = [] {
        const TypeRef plot_style = units({"Line", "LineBr", "StepLine", "Histogram", "Columns", "Area", "Circles",
                                          "Cross", "Shape", "Candle", "OhlcBar", "Hidden"});
        const TypeRef plot = record({required("visible", boolean()), required("colors", list(colour())),
                                     required("width", u8()), required("style", plot_style)});
        const TypeRef hline =
            record({required("visible", boolean()), required("value", null_reads_as(f64(), "null")),
                    required("color", colour()), required("style", line_style_model()), required("width", u8())});
        const TypeRef fill = record({required("visible", boolean()), required("colors", list(colour()))});
        return record({required("plots", list(plot)), required("hlines", list(hline)), required("fills", list(fill)),
                       defaulted("labels_on_scale", boolean(), "true"), defaulted("precision", optional(u8()), "null"),
                       defaulted("intervals", array(boolean(), 6), "[true,true,true,true,true,true]")});
    }();
    return model;
}

// `SavedStudy`. The program keeps `key` (the study's saved key, which alerts
// refer to) after `pane`, left out when there is none.
inline TypeRef saved_study_model(bool keys_written = true) {
    const auto study = [](bool keyed) {
        return record({required("id", text()), required("inputs", inputs_model()), required("look", study_look_model()),
                       defaulted("visible", boolean(), "true"), required("pane", u64()),
                       keyed ? left_out_at_default("key", text(), "\"\"") : read_only_field("key", text(), "\"\"")});
    };
    static const TypeRef keyed = study(true);
    static const TypeRef plain = study(false);
    return keys_written ? keyed : plain;
}

// The scales' text sizes the chart settings offer, which a stored size is
// held to as it is read.
inline constexpr int kScaleFontLeast = 8;
inline constexpr int kScaleFontMost = 20;

// `ChartStyle`: fifty fields, none required. The program's rule beyond the
// table: a scale text size outside the sizes offered reads as the nearest.
inline TypeRef chart_style_model() {
    static const TypeRef model = [] {
        const TypeRef chart_type =
            units({"Candles", "HollowCandles", "Bars", "HeikinAshi", "Line", "LineMarkers", "StepLine", "Area",
                   "Baseline", "Columns", "HighLow", "Renko", "LineBreak", "Kagi", "PointFigure"});
        const TypeRef tz = enumeration({{"Exchange", nullptr}, {"Utc", nullptr}, {"Local", nullptr}, {"Zone", text()}});
        const TypeRef maybe_colour = optional(colour());
        const auto b = [](std::string key, const char* fallback) {
            return defaulted(std::move(key), boolean(), fallback);
        };
        const auto c = [](std::string key, const char* fallback) {
            return defaulted(std::move(key), colour(), fallback);
        };
        const auto none = [&](std::string key) { return defaulted(std::move(key), maybe_colour, "null"); };
        const char* const up = "144278015";
        const char* const down = "4063643135";
        TypeRef r = record({defaulted("kind", chart_type, "\"Candles\""),
                            c("up_body", up),
                            c("down_body", down),
                            c("up_border", up),
                            c("down_border", down),
                            c("up_wick", up),
                            c("down_wick", down),
                            b("show_body", "true"),
                            b("show_borders", "true"),
                            b("show_wick", "true"),
                            b("color_on_prev_close", "false"),
                            c("line_color", "694353919"),
                            defaulted("line_width", u8(), "2"),
                            c("area_top", "694353735"),
                            c("area_bottom", "694353664"),
                            defaulted("baseline_level", u8(), "50"),
                            c("baseline_up", up),
                            c("baseline_down", down),
                            defaulted("box_size", optional(f64()), "null"),
                            defaulted("atr_length", u16(), "14"),
                            defaulted("pnf_reversal", u8(), "3"),
                            defaulted("line_break", u8(), "3"),
                            defaulted("precision", optional(u8()), "null"),
                            defaulted("timezone", tz, "\"Exchange\""),
                            b("show_title", "true"),
                            b("show_ohlc", "true"),
                            b("show_bar_change", "true"),
                            b("show_volume", "false"),
                            b("show_study_titles", "true"),
                            b("show_study_inputs", "true"),
                            b("show_study_values", "true"),
                            b("last_price_line", "true"),
                            b("last_price_label", "true"),
                            b("countdown", "true"),
                            b("ext_price_label", "true"),
                            b("ext_price_line", "true"),
                            b("study_labels", "true"),
                            b("high_low_labels", "false"),
                            none("background"),
                            b("gradient", "false"),
                            none("background2"),
                            none("grid_vert"),
                            none("grid_horz"),
                            b("show_grid_vert", "true"),
                            b("show_grid_horz", "true"),
                            none("crosshair"),
                            defaulted("crosshair_style", line_style_model(), "\"Dashed\""),
                            none("scale_text"),
                            defaulted("scale_font", u8(), "12"),
                            b("watermark", "true")});
        return adjusted(r, [](Type& t) {
            t.after = [](Read& read) {
                hold_to(*member_of(*read.value, "scale_font"), kScaleFontLeast, kScaleFontMost, true);
            };
        });
    }();
    return model;
}

// `Pane`. The program's rules beyond the table: a weight written as null (it
// was not finite) reads as 1, an even share; a scale's bounds written as null
// read as the default scale's, 0 and 1.
inline TypeRef pane_model() {
    static const TypeRef model = [] {
        const TypeRef scale = record({required("auto", boolean()), required("lo", null_reads_as(f64(), "0.0")),
                                      required("hi", null_reads_as(f64(), "1.0"))});
        return record({required("id", u64()), required("weight", null_reads_as(f32(), "1.0")),
                       defaulted("scale", scale, R"({"auto":true,"lo":0.0,"hi":1.0})")});
    }();
    return model;
}

inline TypeRef chart_state_model() {
    static const TypeRef model = [] {
        const TypeRef compare = record({required("symbol", symbol_model()), required("color", colour()),
                                        defaulted("overlay", boolean(), "false"),
                                        defaulted("mode", optional(units({"Percent", "Scale", "Pane"})), "null"),
                                        defaulted("pane", u64(), "0"), defaulted("log", boolean(), "false"),
                                        defaulted("pct", boolean(), "false"), defaulted("visible", boolean(), "true")});
        const std::string style = default_record_text(chart_style_model());
        return record({required("version", u32()), required("symbol", symbol_model()),
                       required("tf", timeframe_model()), defaulted("style", chart_style_model(), style),
                       defaulted("legend_collapsed", boolean(), "false"),
                       defaulted("studies", list(saved_study_model()), "[]"),
                       defaulted("panes", list(pane_model()), "[]"), defaulted("log", boolean(), "false"),
                       defaulted("adj", boolean(), "false"), defaulted("ext", boolean(), "false"),
                       defaulted("compares", list(compare), "[]"), defaulted("percent", boolean(), "false")});
    }();
    return model;
}

// `LayoutState` as its record reads. The program keeps `uid` (the layout's
// identity, which an import matches layouts by) after `charts`, left out
// when there is none.
inline TypeRef layout_record_model() {
    static const TypeRef model = [] {
        const TypeRef grid = units({"One", "TwoCols", "TwoRows", "ThreeCols", "ThreeRows", "BigLeftTwo", "BigTopTwo",
                                    "Four", "FourCols", "BigLeftThree", "Five", "Six", "SixRows", "Seven", "Eight"});
        const TypeRef sync = record({defaulted("symbol", boolean(), "false"), defaulted("interval", boolean(), "false"),
                                     defaulted("crosshair", boolean(), "true"), defaulted("time", boolean(), "false"),
                                     defaulted("date_range", boolean(), "false")});
        return record({required("version", u32()), defaulted("grid", grid, "\"One\""),
                       defaulted("sync", sync, default_record_text(sync)), defaulted("active", u64(), "0"),
                       required("charts", list(chart_state_model())), left_out_at_default("uid", text(), "\"\"")});
    }();
    return model;
}

// A layout document: a layout with at least one chart, or else one chart,
// which reads as a layout of that chart alone (version 2, one cell, the
// default sync, the first chart active).
inline TypeRef layout_model() {
    static const TypeRef model = [] {
        const auto read = [](const Json& v, Reader& reader) -> Read {
            Read layout = reader.read(*layout_record_model(), v);
            if (layout.value && !member_of(*layout.value, "charts")->items.empty()) return layout;
            Read chart = reader.read(*chart_state_model(), v);
            if (!chart.value) return chart;
            Json one = *read_document(layout_record_model(), R"({"version":2,"charts":[]})").value;
            member_of(one, "charts")->items.push_back(std::move(*chart.value));
            chart.value = std::move(one);
            return chart;
        };
        const auto make = [] {
            Json layout = generate(layout_record_model());
            Json& charts = *member_of(layout, "charts");
            if (charts.items.empty()) charts.items.push_back(generate(chart_state_model()));
            return layout;
        };
        // The tables it reads by, for the names a damaged copy is given.
        return adjusted(custom(read, make), [](Type& t) { t.items = {layout_record_model(), chart_state_model()}; });
    }();
    return model;
}

// `StudyTemplate`: an indicator template's studies and panes. A template
// makes new studies wherever it is applied: a study's key is read and never
// written.
inline TypeRef study_template_model() {
    static const TypeRef model =
        record({required("version", u32()), required("studies", list(saved_study_model(false))),
                required("panes", list(pane_model()))});
    return model;
}

// `StudyDefault`: a study's saved inputs and look.
inline TypeRef study_default_model() {
    static const TypeRef model = record({required("inputs", inputs_model()), required("look", study_look_model())});
    return model;
}

// ---------------------------------------------------------------- drawings

// `DrawStyle`: ten fields, none required; `icon` is left out when it is
// `Star` and `counterclockwise` when it is false.
inline TypeRef draw_style_model() {
    static const TypeRef model = [] {
        const TypeRef icon = units({"Star", "Flag", "Target", "Check", "Warning", "Lightning", "Fire", "Heart", "Bell",
                                    "Bookmark", "Diamond", "Smiley", "TrendUp", "TrendDown", "Info", "Cross"});
        return record({defaulted("color", colour(), "694353919"), defaulted("width", u8(), "2"),
                       defaulted("line", line_style_model(), "\"Solid\""), defaulted("fill", colour(), "694353715"),
                       defaulted("extend_left", boolean(), "false"), defaulted("extend_right", boolean(), "false"),
                       defaulted("font", u8(), "14"), defaulted("labels", boolean(), "true"),
                       left_out_at_default("icon", icon, "\"Star\""),
                       left_out_at_default("counterclockwise", boolean(), "false")});
    }();
    return model;
}

inline const std::vector<std::string>& draw_tool_names() {
    static const std::vector<std::string> names{"Cross",
                                                "Eraser",
                                                "Zoom",
                                                "Measure",
                                                "TrendLine",
                                                "Ray",
                                                "ExtendedLine",
                                                "Arrow",
                                                "HorizontalLine",
                                                "HorizontalRay",
                                                "VerticalLine",
                                                "CrossLine",
                                                "ParallelChannel",
                                                "FibRetracement",
                                                "FibExtension",
                                                "Pitchfork",
                                                "Path",
                                                "Triangle",
                                                "LongPosition",
                                                "ShortPosition",
                                                "PriceRange",
                                                "DateRange",
                                                "DatePriceRange",
                                                "Rectangle",
                                                "Ellipse",
                                                "Brush",
                                                "Text",
                                                "ArrowUp",
                                                "ArrowDown",
                                                "AnchoredVwap",
                                                "FixedRangeVolumeProfile",
                                                "AnchoredVolumeProfile",
                                                "RegressionTrend",
                                                "PriceLabel",
                                                "Highlighter",
                                                "FibTimeZones",
                                                "InfoLine",
                                                "PriceNote",
                                                "FibChannel",
                                                "ElliottImpulseWave",
                                                "ElliottCorrectionWave",
                                                "DisjointChannel",
                                                "FibSpeedResistanceFan",
                                                "BarsPattern",
                                                "FlatTopBottom",
                                                "HeadAndShoulders",
                                                "TrendAngle",
                                                "GannFan",
                                                "ElliottTriangleWave",
                                                "ElliottWxy",
                                                "SchiffPitchfork",
                                                "ModifiedSchiffPitchfork",
                                                "ElliottTripleComboWave",
                                                "InsidePitchfork",
                                                "TrendBasedFibTime",
                                                "RotatedRectangle",
                                                "Pitchfan",
                                                "AbcdPattern",
                                                "CyclicLines",
                                                "FibCircles",
                                                "XabcdPattern",
                                                "FibSpeedResistanceArcs",
                                                "Callout",
                                                "GannBox",
                                                "CypherPattern",
                                                "ThreeDrivesPattern",
                                                "FibSpiral",
                                                "GannSquare",
                                                "TrianglePattern",
                                                "FibWedge",
                                                "Curve",
                                                "DoubleCurve",
                                                "TimeCycles",
                                                "SineLine",
                                                "Arc",
                                                "GhostFeed",
                                                "Polyline",
                                                "Circle",
                                                "Signpost",
                                                "PositionForecast",
                                                "GannSquareFixed",
                                                "Sector",
                                                "ArrowMarker",
                                                "Note",
                                                "Pin",
                                                "Comment",
                                                "Icon",
                                                "Table",
                                                "Image",
                                                "SocialPost"};
    return names;
}

// `Drawing` with its anchors, table, picture, link and copied bars. The
// program's rule beyond the table: an anchor's price or a copied bar's value
// written as null (it was not finite) reads as not a number, written as null
// again, so the rest of the symbol's drawings still read.
inline TypeRef drawing_model() {
    static const TypeRef model = [] {
        const TypeRef number = null_reads_as(f64(), "null");
        const TypeRef anchor = record({required("t", i64()), required("p", number)});
        const TypeRef table = record({required("rows", list(list(text())))});
        const TypeRef image = record({required("name", text()), required("encoded", text())});
        const TypeRef link =
            record({required("url", text()), required("title", text()), required("kind", units({"Post", "Idea"}))});
        const TypeRef bar = record(
            {required("open", number), required("high", number), required("low", number), required("close", number)});
        return record({required("id", u64()), required("tool", units(draw_tool_names())), required("pts", list(anchor)),
                       required("style", draw_style_model()), defaulted("text", text(), "\"\""),
                       defaulted("locked", boolean(), "false"), defaulted("hidden", boolean(), "false"),
                       left_out_at_default("closed", boolean(), "false"),
                       left_out_at_default("table", optional(table), "null"),
                       left_out_at_default("image", optional(image), "null"),
                       left_out_at_default("reference", optional(link), "null"),
                       left_out_at_default("bars_pattern", optional(list(bar)), "null")});
    }();
    return model;
}

// A symbol's drawings: one array of drawings.
inline TypeRef drawings_model() {
    static const TypeRef model = list(drawing_model());
    return model;
}

}  // namespace orv::test::doc
