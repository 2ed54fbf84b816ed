// Saved studies, chart styles and chart states.
#include <gtest/gtest.h>

#include <cmath>

#include "app/chart/mod/saved_doc.hpp"
#include "base/json_write.hpp"
#include "doc_test_util.hpp"

namespace orv::app {
namespace {

using test::message_of;

// Serves both as the writer's expected output and as reader input, so it must match the writer
// byte for byte: key order, spacing and number format. Unset optional fields appear as null rather
// than being left out, and an enum value without data is a bare string.
constexpr const char* default_chart_style_text =
    R"({"kind":"Candles","up_body":144278015,"down_body":4063643135,"up_border":144278015,"down_border":4063643135,)"
    R"("up_wick":144278015,"down_wick":4063643135,"show_body":true,"show_borders":true,"show_wick":true,)"
    R"("color_on_prev_close":false,"line_color":694353919,"line_width":2,"area_top":694353735,"area_bottom":694353664,)"
    R"("baseline_level":50,"baseline_up":144278015,"baseline_down":4063643135,"box_size":null,"atr_length":14,)"
    R"("pnf_reversal":3,"line_break":3,"precision":null,"timezone":"Exchange","show_title":true,"show_ohlc":true,)"
    R"("show_bar_change":true,"show_volume":false,"show_study_titles":true,"show_study_inputs":true,)"
    R"("show_study_values":true,"last_price_line":true,"last_price_label":true,"countdown":true,)"
    R"("ext_price_label":true,"ext_price_line":true,"study_labels":true,"high_low_labels":false,"background":null,)"
    R"("gradient":false,"background2":null,"grid_vert":null,"grid_horz":null,"show_grid_vert":true,)"
    R"("show_grid_horz":true,"crosshair":null,"crosshair_style":"Dashed","scale_text":null,"scale_font":12,)"
    R"("watermark":true})";

// Kept in the writer's exact form because it is also compared with the text written back. That is
// why the intervals are spelled out although the reader can do without them, and why the level is
// 70.0 and not 70.
constexpr const char* look_text =
    R"({"plots":[{"visible":true,"colors":[694353919],"width":1,"style":"Line"}],)"
    R"("hlines":[{"visible":true,"value":70.0,"color":2021361407,"style":"Dashed","width":1}],"fills":[],)"
    R"("labels_on_scale":true,"precision":null,"intervals":[true,true,true,true,true,true]})";

// Reads a bare array of studies, without the "studies" key that studies_to_json puts in front.
// Going through read_document makes a failure anywhere in the text, even inside a nested look,
// come back as the error of the whole call.
base::Result<std::vector<SavedStudy>> read_studies(std::string_view text) {
    return base::json::read_document<std::vector<SavedStudy>>(text, read_saved_study);
}

base::Result<StudyLook> read_look(std::string_view text) {
    return base::json::read_document<StudyLook>(text, read_study_look);
}

TEST(ChartStyleDoc, DefaultsAndTheirText) {
    // A new field, a changed default or a different field order in ChartStyle breaks this
    // comparison, and the constant has to change along with it.
    EXPECT_EQ(chart_style_to_json(ChartStyle{}), default_chart_style_text);
    // No key is required: an empty object and an empty positional array both give the defaults.
    // SavedStudy and ChartState differ, as their empty arrays are refused with "invalid length 0".
    for (const char* text : {"{}", "[]", default_chart_style_text}) {
        auto got = read_chart_style(text);
        ASSERT_TRUE(got) << text;
        EXPECT_EQ(*got, ChartStyle{}) << text;
    }
}

TEST(ChartStyleDoc, DocumentsThatRead) {
    // Starts from a default ChartStyle and applies one change, so each case names only what
    // differs and also proves that the fields it leaves out keep their defaults.
    auto with = [](auto change) {
        ChartStyle s;
        change(s);
        return s;
    };
    // The first case shows that an unknown key is skipped together with its nested value, and that
    // key order is free. In the array form values go by position: ["Bars",1,2] fills kind, up_body
    // and down_body, and the rest stay default. 4294967295 is the largest colour that fits in a
    // u32.
    struct Case {
        const char* text;
        ChartStyle want;
    } cases[] = {
        {R"({"scale_font":9,"bogus":[1,2],"kind":"Renko"})", with([](ChartStyle& s) {
             s.scale_font = 9;
             s.kind = ChartType::Renko;
         })},
        {R"({"box_size":null})", ChartStyle{}},
        {R"({"box_size":2.5,"precision":4})", with([](ChartStyle& s) {
             s.box_size = 2.5;
             s.precision = 4;
         })},
        {R"({"timezone":{"Zone":"Europe/Berlin"}})", with([](ChartStyle& s) {
             s.timezone = {TzMode::Kind::Zone, "Europe/Berlin"};
         })},
        {R"({"timezone":{"Local":null}})", with([](ChartStyle& s) { s.timezone.kind = TzMode::Kind::Local; })},
        {R"({"background":null,"grid_vert":4294967295})", with([](ChartStyle& s) { s.grid_vert = 0xFFFFFFFF; })},
        {R"(["Bars",1,2])", with([](ChartStyle& s) {
             s.kind = ChartType::Bars;
             s.up_body = 1;
             s.down_body = 2;
         })},
    };
    for (const auto& c : cases) {
        auto got = read_chart_style(c.text);
        // The message after << is evaluated only when the assertion fails, so error() is not
        // called on a good result. ASSERT also leaves the test here, before the next line could
        // dereference a failed one.
        ASSERT_TRUE(got) << c.text << ": " << got.error().message;
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

TEST(ChartStyleDoc, DocumentsThatFail) {
    // Numbers are judged by how they are written and then by range: 144278015.0 is refused as a
    // floating point although it is whole, and 4294967296 and 65536 are one past the top of u32
    // and u16. "Zone" needs its name, so the bare string fails where "Exchange" reads. A repeated
    // key fails even when both values agree.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"timezone":"Zone"})", "invalid type: unit variant, expected newtype variant"},
        {R"({"timezone":"Berlin"})", "unknown variant `Berlin`, expected one of `Exchange`, `Utc`, `Local`, `Zone`"},
        {R"({"up_body":144278015.0})", "invalid type: floating point `144278015.0`, expected u32"},
        {R"({"up_body":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"up_body":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"atr_length":65536})", "invalid value: integer `65536`, expected u16"},
        {R"({"kind":"Candle"})",
         "unknown variant `Candle`, expected one of `Candles`, `HollowCandles`, `Bars`, `HeikinAshi`, `Line`, "
         "`LineMarkers`, `StepLine`, `Area`, `Baseline`, `Columns`, `HighLow`, `Renko`, `LineBreak`, `Kagi`, "
         "`PointFigure`"},
        {R"({"crosshair_style":"Dash"})", "unknown variant `Dash`, expected one of `Solid`, `Dashed`, `Dotted`"},
        {R"({"kind":"Bars","kind":"Bars"})", "duplicate field `kind`"},
        {"5", "invalid type: integer `5`, expected struct ChartStyle"},
        {"{} {}", "trailing characters"},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch. The whole message
    // is compared, so the order of the variant names in a list matters too.
    for (const auto& c : cases) EXPECT_EQ(message_of(read_chart_style(c.text)), c.message) << c.text;
}

TEST(ChartStyleDoc, RoundTrip) {
    ChartStyle s;
    s.kind = ChartType::PointFigure;
    // JSON has no NaN, so the writer puts null, the same text as for a box size that was never
    // set. The reader cannot tell the two apart.
    s.box_size = std::nan("");
    s.timezone = {TzMode::Kind::Zone, "America/New_York"};
    s.background = 0x10203040;
    s.precision = 2;
    std::string text = chart_style_to_json(s);
    EXPECT_NE(text.find(R"("box_size":null)"), std::string::npos);
    // The one time zone kind that carries data is written as an object with a single key, where
    // the others need just their name.
    EXPECT_NE(text.find(R"("timezone":{"Zone":"America/New_York"})"), std::string::npos);
    auto back = read_chart_style(text);
    ASSERT_TRUE(back);
    s.box_size.reset();  // a box size that is not finite comes back as none
    EXPECT_EQ(*back, s);
    // Compares text with text, which holds although the box size went from NaN to none, because
    // both are written as null.
    EXPECT_EQ(chart_style_to_json(*back), text);
}

TEST(StudyDoc, LookThatReads) {
    auto got = read_look(look_text);
    ASSERT_TRUE(got) << got.error().message;
    ASSERT_EQ(got->plots.size(), 1u);
    EXPECT_EQ(got->plots[0].colors, std::vector<Color>{694353919});
    ASSERT_EQ(got->hlines.size(), 1u);
    EXPECT_EQ(got->hlines[0].value, 70.0);
    EXPECT_EQ(got->hlines[0].style, LineStyle::Dashed);
    // Reading and writing again must give the same text, which covers the fields not checked one
    // by one above.
    EXPECT_EQ(base::json::to_json(*got), look_text);

    // The three lists are all this look provides. The scale labels, the precision and the
    // intervals come from the defaults.
    auto bare = read_look(R"({"plots":[],"hlines":[],"fills":[]})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, StudyLook{});
    // Three elements are the shortest array that reads, since the fields after the lists have
    // defaults. Two elements fail with "invalid length 2", as StudiesThatFail checks.
    auto short_array = read_look(R"([[],[],[]])");
    ASSERT_TRUE(short_array);
    EXPECT_EQ(*short_array, StudyLook{});
    // The flags go by position, one for each of six time units. The third one is off here, and it
    // is the one shown_on consults for hours, while days stay shown.
    auto hidden_hours =
        read_look(R"({"plots":[],"hlines":[],"fills":[],"intervals":[true,true,false,true,true,true]})");
    ASSERT_TRUE(hidden_hours);
    EXPECT_FALSE(shown_on(hidden_hours->intervals, core::TimeUnit::Hour));
    EXPECT_TRUE(shown_on(hidden_hours->intervals, core::TimeUnit::Day));
}

TEST(StudyDoc, StudiesThatRead) {
    std::string look = R"({"plots":[],"hlines":[],"fills":[]})";
    // Leaves out `visible`, which then reads as true. `pane` has no such default and must be
    // present.
    auto object =
        read_studies(R"([{"id":"rsi","inputs":{"values":{"length":{"Int":14}}},"look":)" + look + R"(,"pane":1}])");
    ASSERT_TRUE(object) << object.error().message;
    ASSERT_EQ(object->size(), 1u);
    EXPECT_TRUE((*object)[0].visible);
    EXPECT_EQ((*object)[0].pane, 1u);
    // The key "Int" picks the variant's alternative. If another type had been stored, std::get
    // would throw, and at() would throw for a missing name, so either mistake fails the test.
    EXPECT_EQ(std::get<std::int64_t>((*object)[0].inputs.values.at("length")), 14);
    // An array cannot skip a field in the middle, so `visible` has to be given for `pane` to land
    // in its place. Five of the struct's six elements are enough, because the last may be left
    // out.
    auto array = read_studies(R"([["rsi",{"values":{"length":{"Int":14}}},)" + look + ",true,1]]");
    ASSERT_TRUE(array);
    EXPECT_EQ(*array, *object);
    // Written back, `visible` sits between `look` and `pane`.
    std::string out;
    // The writer appends to `out`. studies_to_json writes the "studies" key and its array into an
    // object that is already open, so the caller must begin and end that object.
    base::json::Writer w(out);
    w.begin_object();
    studies_to_json(w, *object);
    w.end_object();
    // The defaults of the short look are written out in full. Only five keys come out for a struct
    // of six elements: the last one is omitted for this study.
    EXPECT_EQ(out,
              R"({"studies":[{"id":"rsi","inputs":{"values":{"length":{"Int":14}}},"look":{"plots":[],"hlines":[],)"
              R"("fills":[],"labels_on_scale":true,"precision":null,"intervals":[true,true,true,true,true,true]},)"
              R"("visible":true,"pane":1}]})");
}

TEST(StudyDoc, StudiesThatFail) {
    std::string look = R"({"plots":[],"hlines":[],"fills":[]})";
    std::string inputs = R"({"values":{}})";
    // Places the look as third element of an otherwise valid study, so the look alone can cause
    // the error.
    auto with_look = [&](std::string l) { return "[[\"x\"," + inputs + "," + l + ",true,0]]"; };
    // The length in a message is the position of the first required element that is missing, not
    // the element count. A study of three elements reports 4, since `visible` at index 3 falls
    // back to its default and `pane` at index 4 is the first that cannot. A fixed array differs by
    // direction: five intervals give a length error, while a seventh is found where the closing
    // bracket should be and reads as "trailing characters".
    struct Case {
        // A std::string owns the text, because most cases are joined at run time and a plain
        // pointer into such a temporary would dangle.
        std::string text;
        const char* message;
    } cases[] = {
        {"[[\"x\"," + inputs + "," + look + "]]", "invalid length 4, expected struct SavedStudy with 6 elements"},
        {"[[\"x\"," + inputs + "," + look + ",true]]", "invalid length 4, expected struct SavedStudy with 6 elements"},
        {"[[\"x\"]]", "invalid length 1, expected struct SavedStudy with 6 elements"},
        {"[[]]", "invalid length 0, expected struct SavedStudy with 6 elements"},
        {"[[\"x\"," + inputs + "," + look + ",true,-1]]", "invalid value: integer `-1`, expected u64"},
        {R"([{"id":"x","inputs":{"values":{}},"look":{"plots":[],"hlines":[],"fills":[]}}])", "missing field `pane`"},
        {with_look(R"({"plots":[],"hlines":[],"fills":[],"intervals":[true,true,true,true,true]})"),
         "invalid length 5, expected an array of length 6"},
        {with_look(R"({"plots":[],"hlines":[],"fills":[],"intervals":[true,true,true,true,true,true,true]})"),
         "trailing characters"},
        {with_look(R"({"plots":[],"hlines":[],"fills":[],"precision":1.5})"),
         "invalid type: floating point `1.5`, expected u8"},
        {with_look(R"({"plots":[{"visible":true,"colors":[1],"width":256,"style":"Line"}],"hlines":[],"fills":[]})"),
         "invalid value: integer `256`, expected u8"},
        {with_look(R"({"plots":[{"visible":true,"colors":[-1],"width":1,"style":"Line"}],"hlines":[],"fills":[]})"),
         "invalid value: integer `-1`, expected u32"},
        {with_look(
             R"({"plots":[{"visible":true,"colors":[4294967296],"width":1,"style":"Line"}],"hlines":[],"fills":[]})"),
         "invalid value: integer `4294967296`, expected u32"},
        {with_look(R"({"plots":[{"visible":true,"colors":[1],"width":1,"style":"Lines"}],"hlines":[],"fills":[]})"),
         "unknown variant `Lines`, expected one of `Line`, `LineBr`, `StepLine`, `Histogram`, `Columns`, `Area`, "
         "`Circles`, `Cross`, `Shape`, `Candle`, `OhlcBar`, `Hidden`"},
        {with_look(R"([[],[]])"), "invalid length 2, expected struct StudyLook with 6 elements"},
        {with_look(R"({"plots":[],"hlines":[{"visible":true,"value":1,"color":1,"style":"Solid"}],"fills":[]})"),
         "missing field `width`"},
    };
    for (const auto& c : cases) EXPECT_EQ(message_of(read_studies(c.text)), c.message) << c.text;
}

// Must agree field by field with the symbol JSON in DocumentsThatRead and with the text expected
// in WritesEveryKeyAndRoundTrips.
core::Symbol btc() { return {"BINANCE:BTCUSDT", "Bitcoin", core::AssetClass::Crypto, "USDT", 0.01, 0.0001, "UTC"}; }

TEST(ChartStateDoc, DocumentsThatRead) {
    const char* symbol =
        R"({"id":"BINANCE:BTCUSDT","description":"Bitcoin","kind":"Crypto","currency":"USDT","tick_size":0.01,"min_qty":0.0001,"timezone":"UTC"})";
    // Version, symbol and time frame are the required keys, as the "missing field" cases of
    // DocumentsThatFail confirm.
    auto minimal =
        read_chart_state(std::string(R"({"version":1,"symbol":)") + symbol + R"(,"tf":{"count":4,"unit":"Hour"}})");
    ASSERT_TRUE(minimal) << minimal.error().message;
    // The version is not set here because a default ChartState already has version 1, the number
    // used in both texts.
    ChartState want;
    want.symbol = btc();
    want.tf = {4, core::TimeUnit::Hour};
    EXPECT_EQ(*minimal, want);

    // Object and array forms may be mixed at each level: the state and its time frame are arrays
    // here, the symbol an object. The nine elements after the time frame take their defaults.
    auto array = read_chart_state(std::string("[1,") + symbol + R"(,[4,"Hour"]])");
    ASSERT_TRUE(array);
    EXPECT_EQ(*array, want);

    // Version 9 is read and kept as it is, not refused. The first pane has no scale and the first
    // compare has a null mode, to set absent values against the given ones of the second entries.
    auto panes = read_chart_state(
        std::string(R"({"version":9,"symbol":)") + symbol +
        R"(,"tf":[1,"Day"],"panes":[{"id":0,"weight":3},{"id":2,"weight":1.5,"scale":{"auto":false,"lo":-1,"hi":2.5}}],)"
        R"("compares":[{"symbol":)" +
        symbol + R"(,"color":1,"mode":null},{"symbol":)" + symbol +
        R"(,"color":2,"overlay":true,"mode":"Pane","pane":2,"visible":false}]})");
    ASSERT_TRUE(panes) << panes.error().message;
    EXPECT_EQ(panes->version, 9u);
    ASSERT_EQ(panes->panes.size(), 2u);
    EXPECT_EQ(panes->panes[0].scale, PaneScale{});
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas would otherwise split the macro's arguments.
    EXPECT_EQ(panes->panes[1].scale, (PaneScale{false, -1.0, 2.5}));
    ASSERT_EQ(panes->compares.size(), 2u);
    EXPECT_FALSE(panes->compares[0].mode);
    EXPECT_TRUE(panes->compares[0].visible);
    // Compares the optional with a plain value, which is simply unequal when the optional is
    // empty, so nothing is dereferenced.
    EXPECT_EQ(panes->compares[1].mode, CompareMode::Pane);
    EXPECT_EQ(panes->compares[1].pane, 2u);
    EXPECT_FALSE(panes->compares[1].visible);
}

TEST(ChartStateDoc, DocumentsThatFail) {
    // Five of the symbol's seven elements suffice, as the minimum quantity and the time zone have
    // defaults. The cases below rely on this to get past the symbol to the error they aim at.
    const char* sym = R"(["A:B","","Stock","USD",0.01])";
    // Array cases fill the earlier positions with harmless values, as panes are the seventh
    // element and compares the eleventh. Values are checked while they are read and absent keys
    // afterwards, so {"symbol":1} reports the wrong type and not the missing version. A pane may
    // omit its scale, but a scale that is given needs all its fields.
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {R"({"symbol":1})", "invalid type: integer `1`, expected struct Symbol"},
        {std::string(R"({"symbol":)") + sym + "}", "missing field `version`"},
        {std::string(R"({"version":1,"symbol":)") + sym + "}", "missing field `tf`"},
        {R"({"version":1,"tf":[1,"Day"]})", "missing field `symbol`"},
        {"[1]", "invalid length 1, expected struct ChartState with 12 elements"},
        {"[]", "invalid length 0, expected struct ChartState with 12 elements"},
        {std::string("[1,") + sym + R"(,[1,"Day"],{},false,[],[{"weight":1}]])", "missing field `id`"},
        {std::string("[1,") + sym + R"(,[1,"Day"],{},false,[],[{"id":1}]])", "missing field `weight`"},
        {std::string("[1,") + sym + R"(,[1,"Day"],{},false,[],[[1]]])",
         "invalid length 1, expected struct Pane with 3 elements"},
        {std::string("[1,") + sym + R"(,[1,"Day"],{},false,[],[{"id":1,"weight":1,"scale":{"lo":0,"hi":1}}]])",
         "missing field `auto`"},
        {std::string("[1,") + sym + R"(,[1,"Day"],{},false,[],[{"id":1,"weight":1,"scale":[true,0]}]])",
         "invalid length 2, expected struct PaneScale with 3 elements"},
        {std::string("[1,") + sym + R"(,[1,"Day"],{},false,[],[],false,false,false,[{"color":1}]])",
         "missing field `symbol`"},
        {std::string("[1,") + sym + R"(,[1,"Day"],{},false,[],[],false,false,false,[{"symbol":)" + sym + "}]]",
         "missing field `color`"},
        {std::string("[1,") + sym + R"(,[1,"Day"],{},false,[],[],false,false,false,[[)" + sym + "]]]",
         "invalid length 1, expected struct SavedCompare with 8 elements"},
        {std::string("[1,") + sym + R"(,[1,"Day"],{},false,[],[],false,false,false,[{"symbol":)" + sym +
             R"(,"color":1,"mode":"Overlay"}]])",
         "unknown variant `Overlay`, expected one of `Percent`, `Scale`, `Pane`"},
    };
    for (const auto& c : cases) EXPECT_EQ(message_of(read_chart_state(c.text)), c.message) << c.text;
}

TEST(ChartStateDoc, WritesEveryKeyAndRoundTrips) {
    ChartState c;
    c.symbol = btc();
    c.tf = {15, core::TimeUnit::Minute};
    // A weight is written as a float: 0.35f comes out as 0.35, not as the longer digits it would
    // show after widening to double.
    c.panes = {Pane{0, 3.0f, {}}, Pane{1, 0.35f, {false, 10.0, 20.0}}};
    // The initializer goes by position, so reordering the fields of SavedCompare would change what
    // these flags mean. The colour 0xFF0000FF is the 4278190335 expected in the text.
    c.compares.push_back({btc(), 0xFF0000FF, true, CompareMode::Scale, 0, true, false, true});
    c.studies.push_back({"pine:My Script.pine", {}, {}, false, 1});
    c.percent = true;
    std::string text = chart_state_to_json(c);
    // rfind with start position 0 can match only at the beginning, so this checks the prefix
    // without searching the whole text.
    EXPECT_EQ(text.rfind(R"({"version":1,"symbol":{"id":"BINANCE:BTCUSDT")", 0), 0u);
    EXPECT_NE(
        text.find(R"("panes":[{"id":0,"weight":3.0,"scale":{"auto":true,"lo":0.0,"hi":1.0}},{"id":1,"weight":0.35,)"),
        std::string::npos);
    // The closing brace after "percent" also pins it as the last key of the document.
    EXPECT_NE(
        text.find(R"("compares":[{"symbol":{"id":"BINANCE:BTCUSDT","description":"Bitcoin","kind":"Crypto",)"
                  R"("currency":"USDT","tick_size":0.01,"min_qty":0.0001,"timezone":"UTC"},"color":4278190335,)"
                  R"("overlay":true,"mode":"Scale","pane":0,"log":true,"pct":false,"visible":true}],"percent":true})"),
        std::string::npos);
    auto back = read_chart_state(text);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, c);
    EXPECT_EQ(chart_state_to_json(*back), text);
}

TEST(ChartStateDoc, NonFiniteNumbersStillReadBack) {
    ChartState c;
    c.symbol = btc();
    c.symbol.tick_size = std::nan("");
    // The scale stays on auto because only its limits are meant to be lost: null limits read as 0
    // and 1, which makes the result equal to a default PaneScale.
    c.panes = {Pane{0, std::nanf(""), {true, -INFINITY, INFINITY}}};
    StudyLook look;
    look.hlines.push_back({true, std::nan(""), 1, LineStyle::Solid, 1});
    c.studies.push_back({"rsi", {}, look, true, 1});
    std::string text = chart_state_to_json(c);
    EXPECT_NE(text.find(R"("weight":null,"scale":{"auto":true,"lo":null,"hi":null})"), std::string::npos);
    auto back = read_chart_state(text);
    ASSERT_TRUE(back) << back.error().message;
    // The states cannot be compared as a whole here. A null tick size or weight takes the field's
    // default, 0.01 or 1, while the level of a horizontal line comes back as NaN, which is unequal
    // even to itself and needs isnan.
    EXPECT_EQ(back->symbol.tick_size, 0.01);
    EXPECT_EQ(back->panes[0].weight, 1.0f);
    EXPECT_EQ(back->panes[0].scale, PaneScale{});
    EXPECT_TRUE(std::isnan(back->studies[0].look.hlines[0].value));
}

TEST(StudyDoc, StoredLookMergesOverTheDefaults) {
    auto plot = [](std::vector<Color> colors, std::uint8_t width) {
        return PlotLook{true, std::move(colors), width, PlotStyle::Line};
    };
    // The defaults decide how many plots, lines and fills the merged look has. The stored look can
    // only replace entries that exist here.
    StudyLook defaults;
    defaults.plots = {plot({1}, 1), plot({2}, 1), plot({3}, 1)};
    defaults.hlines = {{true, 70, 5, LineStyle::Dashed, 1}};
    defaults.fills = {{true, {7, 8}}};

    StudyLook stored;
    stored.plots = {plot({10, 11}, 4), plot({20}, 4)};  // the first plot's colour count no longer matches
    stored.hlines = {{false, 80, 6, LineStyle::Solid, 2}, {true, 1, 1, LineStyle::Solid, 1}};
    stored.fills = {{false, {9}}};
    stored.precision = 3;
    stored.intervals = {true, true, false, true, true, true};
    stored.labels_on_scale = false;

    StudyLook got = merge_study_look(stored, defaults);
    // A plot is taken or refused as a whole: with two stored colours against one, the stored width
    // of 4 is dropped too. Plot 1 has matching counts and is taken entirely, and plot 2 has no
    // stored entry.
    EXPECT_EQ(got.plots[0], defaults.plots[0]);
    EXPECT_EQ(got.plots[1], stored.plots[1]);
    EXPECT_EQ(got.plots[2], defaults.plots[2]);
    // The second stored line has no counterpart in the defaults and is dropped.
    ASSERT_EQ(got.hlines.size(), 1u);
    EXPECT_EQ(got.hlines[0], stored.hlines[0]);
    // Fills follow the same colour count rule: one stored colour against two keeps the default,
    // including its visibility.
    EXPECT_EQ(got.fills[0], defaults.fills[0]);
    EXPECT_EQ(got.precision, 3);
    EXPECT_EQ(got.intervals, stored.intervals);
    EXPECT_FALSE(got.labels_on_scale);

    StudyLook empty;  // no plots stored: every plot keeps its default, the flags still come from the store
    empty.labels_on_scale = false;
    StudyLook from_empty = merge_study_look(empty, defaults);
    EXPECT_EQ(from_empty.plots, defaults.plots);
    EXPECT_FALSE(from_empty.labels_on_scale);
}

TEST(ChartStateDoc, ComparePlacementAndPanes) {
    // A stored mode wins over the overlay flag, as the pair true and Percent shows. The flag
    // decides only when no mode is stored: true gives Scale, false gives Percent.
    struct Case {
        bool overlay;
        std::optional<CompareMode> mode;
        CompareMode want;
    } cases[] = {
        {true, std::nullopt, CompareMode::Scale},
        {false, std::nullopt, CompareMode::Percent},
        {true, CompareMode::Percent, CompareMode::Percent},
        {false, CompareMode::Pane, CompareMode::Pane},
    };
    for (const auto& c : cases) {
        SavedCompare sc;
        sc.overlay = c.overlay;
        sc.mode = c.mode;
        EXPECT_EQ(compare_placement(sc), c.want);
    }
    // A gap in the pane ids is accepted, so 0 followed by 2 is usable. The ids 1 then 0 are not,
    // and neither is an empty list.
    EXPECT_TRUE(saved_panes_usable({Pane{0, 3.0f, {}}, Pane{2, 1.0f, {}}}));
    EXPECT_FALSE(saved_panes_usable({Pane{1, 3.0f, {}}, Pane{0, 1.0f, {}}}));
    EXPECT_FALSE(saved_panes_usable({}));
}

}  // namespace
}  // namespace orv::app
