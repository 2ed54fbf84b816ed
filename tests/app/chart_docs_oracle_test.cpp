// The chart's stored documents held to a model of their format written from
// its field tables (tests/support/doc_chart_tables.hpp): a layout (its grid,
// sync, active chart, identity and charts, each with its symbol, interval,
// style, studies with their inputs, looks and keys, panes and compared
// symbols), one chart's state, a chart template, an indicator template, a
// study default, a symbol's drawings (every kind, its anchors, style, table,
// picture, link and copied bars) and a tool's default style, each generated, written, and damaged in its bytes and its
// members, and with its floats written as null (they were not finite), must
// be refused in words or read as the model reads them.
#include "app/chart/mod/drawing_doc.hpp"
#include "app/chart/mod/saved_doc.hpp"
#include "app/chart/mod/templates_doc.hpp"
#include "app/layouts/layouts_doc.hpp"
#include "tests/support/doc_chart_tables.hpp"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <string>
#include <vector>

namespace orv::app {
namespace {

namespace doc = ::orv::test::doc;

template <class Read, class Write>
doc::ProgramReadWrite read_then_write(Read read, Write write) {
    return [read, write](std::string_view text) -> std::expected<std::string, std::string> {
        auto got = read(text);
        if (!got) return std::unexpected(got.error().message);
        return write(*got);
    };
}

// Where each float of a written document stands: a number written with a
// point or an exponent, as the writer writes every float.
void float_places(const doc::Json& v, std::vector<std::size_t>& at, std::vector<std::vector<std::size_t>>& out) {
    if (v.kind == doc::Json::Kind::Number && v.text.find_first_of(".eE") != std::string::npos) out.push_back(at);
    for (std::size_t i = 0; i < v.items.size(); ++i) {
        at.push_back(i);
        float_places(v.items[i], at, out);
        at.pop_back();
    }
}

// A document as the writer writes it when one of its floats, or every one,
// was not finite: null in its place.
std::string with_floats_not_finite(doc::Json d) {
    std::vector<std::vector<std::size_t>> places;
    std::vector<std::size_t> at;
    float_places(d, at, places);
    const bool every = *::orv::test::gen_any_of(4) == 0;
    const std::size_t one = places.empty() ? 0 : *::orv::test::gen_any_of(places.size());
    for (std::size_t k = 0; k < places.size(); ++k) {
        if (!every && k != one) continue;
        doc::Json* node = &d;
        for (std::size_t i : places[k]) node = &node->items[i];
        *node = doc::null_value();
    }
    return doc::json_text(d);
}

// Generated and written, damaged in its bytes and members, and with floats
// that were not finite: each text is read as the model reads it or refused.
void check_document(const doc::TypeRef& model, const doc::ProgramReadWrite& program) {
    const doc::Json original = doc::generate(model);
    doc::check_damaged_text(model, program, doc::json_text(original));
    for (const std::string& damaged : doc::generated_damage(model, original, 24))
        doc::check_damaged_text(model, program, damaged);
    doc::check_damaged_text(model, program, with_floats_not_finite(original));
}

RC_GTEST_PROP(ChartDocOracle, ALayoutReadsAsTheFormatReadsIt, ()) {
    check_document(doc::layout_model(), read_then_write(read_layout, layout_state_to_json));
}

RC_GTEST_PROP(ChartDocOracle, AChartStateReadsAsTheFormatReadsIt, ()) {
    check_document(doc::chart_state_model(), read_then_write(read_chart_state, chart_state_to_json));
}

RC_GTEST_PROP(ChartDocOracle, AChartTemplateReadsAsTheFormatReadsIt, ()) {
    check_document(doc::chart_style_model(), read_then_write(read_chart_style, chart_style_to_json));
}

// A scale text size of any stored value, in the sizes the chart settings
// offer, around their ends, or past what its field holds.
int gen_scale_text_size() {
    return *rc::gen::oneOf(
        rc::gen::inRange(0, 300), rc::gen::inRange(doc::kScaleFontLeast - 3, doc::kScaleFontLeast + 3),
        rc::gen::inRange(doc::kScaleFontMost - 2, doc::kScaleFontMost + 6), rc::gen::inRange(254, 258));
}

// Every scale text size in `v`, each given a generated size; how many.
int put_scale_text_sizes(doc::Json& v) {
    int found = 0;
    for (std::size_t i = 0; i < v.items.size(); ++i) {
        if (v.kind == doc::Json::Kind::Object && v.keys[i] == "scale_font") {
            v.items[i].text = std::to_string(gen_scale_text_size());
            ++found;
        }
        found += put_scale_text_sizes(v.items[i]);
    }
    return found;
}

// The documents that hold a chart's style, each with its scale text size.
struct StyledDocument {
    const char* name;
    doc::TypeRef (*model)();
    doc::ProgramReadWrite program;
};

// A chart template, a chart's state and a layout with any stored scale text
// sizes: each read as the format reads it.
RC_GTEST_PROP(ChartDocOracle, AStoredScaleTextSizeReadsAsTheFormatReadsIt, ()) {
    const StyledDocument documents[] = {
        {"a chart template", doc::chart_style_model, read_then_write(read_chart_style, chart_style_to_json)},
        {"a chart's state", doc::chart_state_model, read_then_write(read_chart_state, chart_state_to_json)},
        {"a layout", doc::layout_model, read_then_write(read_layout, layout_state_to_json)},
    };
    const StyledDocument& d = documents[*::orv::test::gen_any_of(std::size(documents))];
    doc::Json document = doc::generate(d.model());
    RC_TAG(d.name);
    if (put_scale_text_sizes(document) == 0) return;
    doc::check_damaged_text(d.model(), d.program, doc::json_text(document));
}

RC_GTEST_PROP(ChartDocOracle, AnIndicatorTemplateReadsAsTheFormatReadsIt, ()) {
    check_document(doc::study_template_model(), read_then_write(read_study_template, study_template_to_json));
}

RC_GTEST_PROP(ChartDocOracle, AStudyDefaultReadsAsTheFormatReadsIt, ()) {
    check_document(doc::study_default_model(), read_then_write(read_study_default, study_default_to_json));
}

RC_GTEST_PROP(ChartDocOracle, ASymbolsDrawingsReadAsTheFormatReadsThem, ()) {
    check_document(doc::drawings_model(), read_then_write(drawings_from_json, [](const std::vector<Drawing>& d) {
                       return drawings_to_json(d);
                   }));
}

RC_GTEST_PROP(ChartDocOracle, AToolsDefaultStyleReadsAsTheFormatReadsIt, ()) {
    check_document(doc::draw_style_model(), read_then_write(read_draw_style, draw_style_to_json));
}

}  // namespace
}  // namespace orv::app
