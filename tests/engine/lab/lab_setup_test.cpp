/*
 * Covers the lab's setup from text to storage: writing it as JSON, reading it back, keeping it in
 * a workspace's settings, and judging the ranges of its inputs. The reader is strict about form
 * but lenient about size, pulling numbers into bounds. load_lab_setup uses that reader and moves
 * text it refuses to a second setting, so a later save can't destroy it. Each store test has its
 * own temporary directory, declared before the workspace so that it outlives it.
 */
#include "engine/lab/lab_setup.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include <cmath>
#include <limits>

#include <sqlite3.h>

#include "core/db.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/store_write.hpp"

namespace orv::engine {
namespace {

TEST(LabSetupDoc, DefaultsWriteTheKeysInOrder) {
    // The exact text pins both the key order and every default, so changing a default has to
    // change this test too.
    EXPECT_EQ(lab_setup_json(lab_setup_default()),
              R"({"mode":"Optimize","method":"Grid","trials":150,"objective":"NetProfit","min_trades":1,)"
              R"("in_sample":500,"out_sample":100,"anchored":false,)"
              R"("mc":{"runs":1000,"method":"Shuffle","ruin_pct":50.0,"seed":1},)"
              R"("universe":{"Preset":"Crypto majors"},"port_bars":2000,"params":{}})");
}

TEST(LabSetupDoc, RoundTripsEveryRangeKind) {
    LabSetup s = lab_setup_default();
    s.mode = LabMode::WalkForward;
    // A negative id checks that the sign survives the trip.
    s.universe = WatchlistUniverse{-7};
    // Two of the four rows are unticked; they are saved as well, so a user's ranges aren't lost by
    // switching an input off.
    s.params["sma"] = {ParamRow{"len", "Length", true, IntRange{5, 50, 5}},
                       ParamRow{"mult", "Mult", false, FloatRange{0.5, 2.5, 0.25}},
                       ParamRow{"flag", "Flag", true, BoolRange{}},
                       ParamRow{"src", "Source", false, ChoiceRange{{"open", "close"}}}};
    const std::string text = lab_setup_json(s);
    EXPECT_NE(text.find(R"("range":"Bool")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("range":{"Int":{"from":5,"to":50,"step":5}})"), std::string::npos) << text;
    auto back = read_lab_setup_text(text);
    ASSERT_TRUE(back) << back.error().message;
    // Compares the whole setup, including the order of the rows.
    EXPECT_EQ(*back, s);
}

TEST(LabSetupDoc, ReadingAcceptsAndRefuses) {
    struct Case {
        const char* text;
        bool ok;
        LabMode mode = LabMode::Optimize;
    };
    // Missing top-level keys keep their defaults and unknown ones are skipped, and an array is
    // read by position, mode first and then method. A nested object must be complete: mc without
    // its seed is refused, as is an integer range without its step. So are 150.0 for a whole
    // number, a repeated key, and text after the closing brace.
    const Case cases[] = {
        {R"({"mode":"MonteCarlo"})", true, LabMode::MonteCarlo},
        {R"(  {"mode":"Portfolio","extra":[1,{"a":2}]}  )", true, LabMode::Portfolio},
        {R"(["WalkForward","Random"])", true, LabMode::WalkForward},
        {R"({"mode":"Bayesian"})", false},
        {R"({"mc":{"runs":5,"method":"Shuffle","ruin_pct":1.0}})", false},
        {R"({"trials":150.0})", false},
        {R"({"trials":-1})", false},
        {R"({"trials":null})", false},
        {R"({"mode":"Optimize","mode":"Optimize"})", false},
        {R"({"mode":"Optimize"} x)", false},
        {R"({"mc":{"runs":5,"method":"Shuffle","ruin_pct":null,"seed":1}})", false},
        {R"({"params":{"s":[{"id":"a","title":"A","on":true,"range":{"Int":{"from":1,"to":2}}}]}})", false},
        {R"({"params":{"s":[{"id":"a","title":"A","on":true,"range":"Int"}]}})", false},
        {"", false},
    };
    for (const Case& c : cases) {
        auto got = read_lab_setup_text(c.text);
        EXPECT_EQ(got.has_value(), c.ok) << c.text;
        if (got && c.ok) {
            EXPECT_EQ(got->mode, c.mode) << c.text;
        }
    }
}

TEST(LabSetupDoc, StoredNumbersAreHeldToTheFormsBounds) {
    // An edited file asking for a trillion random runs or windows past any series.
    auto got = read_lab_setup_text(
        R"({"method":"Random","trials":1000000000000,"min_trades":99999999,"in_sample":3,)"
        R"("out_sample":18446744073709551615,"mc":{"runs":1,"method":"Shuffle","ruin_pct":1e300,"seed":1},)"
        R"("port_bars":0})");
    // Numbers out of bounds don't make the text unreadable; each is moved to the nearest bound.
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->trials, 5000u);
    EXPECT_EQ(got->min_trades, 10000u);
    EXPECT_EQ(got->in_sample, 20u);
    // The stored number is the largest unsigned 64-bit integer. It has to be read as unsigned, or
    // it would turn negative and fail before it could be capped.
    EXPECT_EQ(got->out_sample, 1'000'000u);
    EXPECT_EQ(got->mc.runs, 100u);
    EXPECT_EQ(got->mc.ruin_pct, 100.0);
    EXPECT_EQ(got->port_bars, 100u);
    // Values within the bounds are read as they are.
    auto plain = read_lab_setup_text(R"({"trials":10,"in_sample":1000000,"out_sample":5})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->trials, 10u);
    EXPECT_EQ(plain->in_sample, 1'000'000u);
    // The out-of-sample length may be below 20, the floor that the in-sample length was raised to
    // above.
    EXPECT_EQ(plain->out_sample, 5u);
}

TEST(LabSetupDoc, NonFiniteNumbersAreSavedAsReadableNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    LabSetup s = lab_setup_default();
    // JSON has no NaN or infinity, and the reader refuses null for a number. Saved as null, a
    // single such value would make the whole setup unreadable.
    s.mc.ruin_pct = nan;
    s.params["x"] = {ParamRow{"a", "A", true, FloatRange{nan, 3.0, inf}},
                     ParamRow{"b", "B", true, FloatRange{-inf, nan, 0.5}}};
    const std::string text = lab_setup_json(s);
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
    auto back = read_lab_setup_text(text);
    ASSERT_TRUE(back) << back.error().message << "\n" << text;
    // A ruin level that isn't finite goes back to the default of 50.
    EXPECT_EQ(back->mc.ruin_pct, 50.0);
    // A start that isn't finite takes the finite end, 3, and an infinite step becomes 0. The range
    // can be read again, but lab_range_problem would still refuse its step.
    EXPECT_EQ(std::get<FloatRange>(back->params["x"][0].range), (FloatRange{3.0, 3.0, 0.0}));
    // With neither end finite both become 0, while the good step of 0.5 is kept.
    EXPECT_EQ(std::get<FloatRange>(back->params["x"][1].range), (FloatRange{0.0, 0.0, 0.5}));
}

TEST(LabSetupStore, UnreadableSetupIsKeptAsideAndTold) {
    ::orv::test::TempDir dir;
    auto ws = core::load_workspace(dir.path());
    ASSERT_TRUE(ws) << ws.error().text();

    // A new workspace has nothing stored. That is no error, so there is neither a setup nor a
    // notice.
    LabSetupLoad none = load_lab_setup(store_write_for_tests(), *ws);
    EXPECT_FALSE(none.setup);
    EXPECT_FALSE(none.notice);

    // Well-formed JSON that the reader still refuses, because ruin_pct is null.
    const std::string bad = R"({"mc":{"runs":5,"method":"Shuffle","ruin_pct":null,"seed":1}})";
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), *ws, kLabSetting, bad));
    LabSetupLoad load = load_lab_setup(store_write_for_tests(), *ws);
    EXPECT_FALSE(load.setup);
    ASSERT_TRUE(load.notice);
    // The notice names the setting the old text went to, so the user can find it.
    EXPECT_NE(load.notice->find("lab.unreadable"), std::string::npos) << *load.notice;
    auto aside = core::get_setting(*ws, kLabSettingAside);
    // Two checks: the outer one says the read worked, the inner one that the setting exists. The
    // text is therefore behind two dereferences.
    ASSERT_TRUE(aside && *aside);
    // Kept character for character, so it can still be repaired by hand.
    EXPECT_EQ(**aside, bad);

    LabSetup s = lab_setup_default();
    s.trials = 77;
    ASSERT_TRUE(save_lab_setup(store_write_for_tests(), *ws, s));
    LabSetupLoad good = load_lab_setup(store_write_for_tests(), *ws);
    ASSERT_TRUE(good.setup);
    // A good save replaces the bad text, and the notice isn't repeated.
    EXPECT_FALSE(good.notice);
    EXPECT_EQ(good.setup->trials, 77u);
}

TEST(LabSetupStore, AFailedSaveIsToldToTheUser) {
    ::orv::test::TempDir dir;
    auto ws = core::load_workspace(dir.path());
    ASSERT_TRUE(ws) << ws.error().text();
    // Another connection holds the database's write lock for longer than the
    // workspace waits for it.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / core::workspace_db_name).c_str(), &other), SQLITE_OK);
    // An exclusive transaction keeps the save from getting its write lock until the rollback
    // below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto saved = save_lab_setup(store_write_for_tests(), *ws, lab_setup_default());
    // The lock and the connection are released before the assertion, which leaves the test at once
    // when it fails.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_FALSE(saved);
    // Only the start is compared, since the database's own reason follows it.
    EXPECT_TRUE(saved.error().message.starts_with("Couldn't save the lab setup: ")) << saved.error().message;
}

// A ticked input's range runs forwards, by a step above zero, over a number
// of values a run can try; anything else is refused with its reason.
TEST(LabRange, BackwardsZeroStepsAndHugeRangesAreRefused) {
    struct Case {
        const char* what;
        Range range;
        const char* problem;  // the start of the reason, or none
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The count is (to - from) / step + 1, so 1 to 1,000,000 is just allowed and 0 to 1,000,000 is
    // one too many. The widest integers by the largest step give only 3 values, but their distance
    // is 2^64 - 1, which overflows a signed 64-bit integer if subtracted directly. A NaN or
    // infinite end is reported as running backwards, and a NaN or infinite step as not above zero.
    const Case cases[] = {
        {"an integer range", IntRange{5, 20, 1}, nullptr},
        {"one value", IntRange{7, 7, 1}, nullptr},
        {"a million values", IntRange{1, 1'000'000, 1}, nullptr},
        {"a million and one", IntRange{0, 1'000'000, 1}, "The range of Len holds more than 1,000,000 values"},
        {"no maxval, step 1", IntRange{1, 1'000'000'000'000, 1}, "The range of Len holds more than"},
        {"the widest integers", IntRange{INT64_MIN, INT64_MAX, 1}, "The range of Len holds more than"},
        {"the widest by the largest step", IntRange{INT64_MIN, INT64_MAX, INT64_MAX}, nullptr},
        {"backwards", IntRange{20, 5, 1}, "The range of Len runs backwards"},
        {"step 0", IntRange{5, 20, 0}, "The range of Len needs a step above zero."},
        {"negative step", IntRange{5, 20, -3}, "The range of Len needs a step above zero."},
        {"a float range", FloatRange{0.5, 2.0, 0.1}, nullptr},
        {"float backwards", FloatRange{2.0, 0.5, 0.1}, "The range of Len runs backwards"},
        {"float step 0", FloatRange{0.5, 2.0, 0.0}, "The range of Len needs a step above zero."},
        {"float step NaN", FloatRange{0.5, 2.0, nan}, "The range of Len needs a step above zero."},
        {"float step infinite", FloatRange{0.5, 2.0, inf}, "The range of Len needs a step above zero."},
        {"float end NaN", FloatRange{nan, 2.0, 0.1}, "The range of Len runs backwards"},
        {"float end infinite", FloatRange{0.5, inf, 0.1}, "The range of Len runs backwards"},
        {"float tiny step", FloatRange{0.0, 1.0, 1e-9}, "The range of Len holds more than"},
        {"on and off", BoolRange{}, nullptr},
        {"choices", ChoiceRange{{"a", "b"}}, nullptr},
    };
    for (const auto& c : cases) {
        // The row is ticked, as the rule concerns inputs that a run will vary. The reasons use the
        // title Len, not the id len.
        const ParamRow row{"len", "Len", true, c.range};
        const auto problem = lab_range_problem(row);
        if (!c.problem) {
            EXPECT_FALSE(problem) << c.what << ": " << problem.value_or("");
        } else {
            ASSERT_TRUE(problem) << c.what;
            EXPECT_TRUE(problem->starts_with(c.problem)) << c.what << ": " << *problem;
        }
    }
}

}  // namespace
}  // namespace orv::engine
