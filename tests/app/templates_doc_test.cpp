// Indicator templates and study defaults.
#include <gtest/gtest.h>

#include "app/chart/mod/templates_doc.hpp"
#include "doc_test_util.hpp"

namespace orv::app {
namespace {

using test::message_of;

// Spliced into the documents of both tests. It must be spelled exactly as the writer spells it,
// with the same key order and no spaces, because the round trips compare whole strings.
const std::string look =
    R"({"plots":[{"visible":true,"colors":[694353919],"width":1,"style":"Line"}],"hlines":[],"fills":[],"labels_on_scale":true,"precision":null,"intervals":[true,true,true,true,true,true]})";

TEST(StudyTemplateDoc, ReadsFailsAndRoundTrips) {
    std::string text =
        R"({"version":1,"studies":[{"id":"rsi","inputs":{"values":{"length":{"Int":14}}},"look":)" + look +
        R"(,"visible":true,"pane":1}],"panes":[{"id":0,"weight":3.0,"scale":{"auto":true,"lo":0.0,"hi":1.0}},)"
        R"({"id":1,"weight":1.0,"scale":{"auto":true,"lo":0.0,"hi":1.0}}]})";
    auto t = read_study_template(text);
    ASSERT_TRUE(t) << t.error().message;
    EXPECT_EQ(t->studies.size(), 1u);
    EXPECT_EQ(t->panes.size(), 2u);
    // The comparison covers the text itself, so it also pins the number format: a weight of 3.0
    // must not come back as 3.
    EXPECT_EQ(study_template_to_json(*t), text);

    // The reader accepts a version other than 1 and hands it on unchanged.
    auto v7 = read_study_template(R"({"version":7,"studies":[],"panes":[]})");
    ASSERT_TRUE(v7);
    EXPECT_EQ(v7->version, 7u);
    // A document may also be an array that gives the fields by position: version, studies, panes.
    // Such an array must be complete, so "[1,[]]" fails with length 2.
    auto arr = read_study_template("[1,[],[]]");
    ASSERT_TRUE(arr);

    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"studies":[],"panes":[]})", "missing field `version`"},
        {R"({"version":1,"panes":[]})", "missing field `studies`"},
        {R"({"version":1,"studies":[]})", "missing field `panes`"},
        {"[1,[]]", "invalid length 2, expected struct StudyTemplate with 3 elements"},
        {R"({"version":1,"studies":[],"panes":[]}})", "trailing characters"},
    };
    for (const auto& c : cases) EXPECT_EQ(message_of(read_study_template(c.text)), c.message) << c.text;
}

TEST(StudyDefaultDoc, ReadsFailsAndRoundTrips) {
    // Input values carry their type as a tag, "Int" or "Text", and the tag must survive the round
    // trip.
    std::string text = R"({"inputs":{"values":{"length":{"Int":20},"src":{"Text":"close"}}},"look":)" + look + "}";
    auto d = read_study_default(text);
    ASSERT_TRUE(d) << d.error().message;
    EXPECT_EQ(d->inputs.values.size(), 2u);
    EXPECT_EQ(d->look.plots.size(), 1u);
    EXPECT_EQ(study_default_to_json(*d), text);

    struct Case {
        // Holds a string, not a pointer, because some rows are joined with the look at run time.
        std::string text;
        const char* message;
    } cases[] = {
        {R"({"look":)" + look + "}", "missing field `inputs`"},
        {R"({"inputs":{"values":{}}})", "missing field `look`"},
        {R"([{"values":{}}])", "invalid length 1, expected struct StudyDefault with 2 elements"},
        {R"({"inputs":{"values":{"a":{"Int":"1"}}},"look":)" + look + "}", "invalid type: string \"1\", expected i64"},
    };
    // The last row puts the text "1" under the tag "Int". It is refused, not converted to a
    // number.
    for (const auto& c : cases) EXPECT_EQ(message_of(read_study_default(c.text)), c.message) << c.text;
}

}  // namespace
}  // namespace orv::app
