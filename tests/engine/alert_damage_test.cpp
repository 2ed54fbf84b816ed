// A stored alert damaged by one flipped bit never vanishes without a word:
// either it reads as the format's model reads it (tests/support/doc_tables.hpp),
// or its row stays as it was, its text is kept aside in the settings, the log
// names it and the runtime lists it for the user.
#include "base/diag.hpp"
#include "base/unreadable.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "engine/alerts/alert_doc.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "tests/support/doc_tables.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/generated_docs.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <algorithm>

namespace orv::engine {
namespace {

// A stored alert with every kind of field: text, numbers, flags and a
// condition; the second a plot alert compared with the close (its level null).
std::string stored_alert_text(bool plot = false) {
    Alert a;
    a.name = "Breakout";
    a.symbol = "NASDAQ:AAPL";
    a.tf = "1h";
    a.condition = condition::Price{AlertOp::CrossingUp, 187.25};
    if (plot) a.condition = condition::Plot{3, "RSI", 0, "RSI RSI", AlertOp::CrossingDown, std::nullopt, "k1"};
    a.freq = AlertFreq::EveryTime;
    a.message = "{{ticker}} crossed {{close}}";
    a.created = 1'741'789'800'000;
    return alert_json(a);
}

RC_GTEST_PROP(DamagedAlert, OneFlippedBitIsReadOrKeptAsideAndTold, ()) {
    const std::string text = stored_alert_text(*rc::gen::arbitrary<bool>());
    const std::size_t bit = *rc::gen::inRange<std::size_t>(0, text.size() * 8);
    std::string damaged = text;
    damaged[bit / 8] = char(static_cast<unsigned char>(damaged[bit / 8]) ^ (1u << (bit % 8)));

    ::orv::test::TempDir dir;
    const ::orv::test::LogPathScope log_here(dir / "log");
    const std::string logged_before = ::orv::test::read_all(dir / "log");
    auto opened = core::load_workspace(dir.path() / "ws");
    RC_ASSERT(opened.has_value());
    core::Workspace ws = std::move(*opened);
    const auto id = core::save_alert(store_write_for_tests(), ws, 0, damaged);
    RC_ASSERT(id.has_value());

    const AlertRuntime rt = load_alert_runtime(store_write_for_tests(), ws, {});
    // What reads is the format's model's to say, not the program's reader.
    const ::orv::test::doc::Read model = ::orv::test::doc::read_document(::orv::test::doc::alert_model(), damaged);
    const std::string key = unreadable_alert_key(*id);
    if (model.value && (model.may_refuse.empty() || !rt.alerts.empty())) {
        RC_ASSERT(rt.alerts.size() == 1u);
        RC_ASSERT(rt.alerts[0].alert.id == *id);
        RC_ASSERT(rt.unreadable.empty());
        // Watched as the model reads it, with the row's id.
        ::orv::test::doc::Json want = *model.value;
        ::orv::test::doc::member_of(want, "id")->text = std::to_string(*id);
        const auto watched =
            ::orv::test::doc::read_document(::orv::test::doc::alert_model(), alert_json(rt.alerts[0].alert));
        RC_ASSERT(watched.value == std::optional(want));
        return;
    }
    RC_ASSERT(rt.alerts.empty());
    const auto read = read_alert(damaged);
    RC_ASSERT(!read.has_value());
    const std::vector<UnreadableAlert> told_of{{*id, read.error().message, true}};
    RC_ASSERT(rt.unreadable == told_of);
    RC_ASSERT(core::read_setting(ws, base::set_aside_key(key)) == std::optional<std::string>(damaged));
    // The row itself is left as it was stored.
    auto q = core::query_alerts(ws);
    RC_ASSERT(q.has_value());
    const auto row = core::collect_alert_rows(*q);
    RC_ASSERT(row.has_value());
    RC_ASSERT(row->json == damaged);
    const std::string line = base::unreadable_log_text(key, {damaged, read.error().message});
    const std::string log = ::orv::test::read_all(dir / "log");
    RC_ASSERT(::orv::test::count_of(log, line) == ::orv::test::count_of(logged_before, line) + 1);
    // What the user reads names the alert and why.
    const std::string told = unreadable_alert_text(rt.unreadable[0]);
    RC_ASSERT(told.find(std::to_string(*id)) != std::string::npos);
    RC_ASSERT(told.find(read.error().message) != std::string::npos);
    RC_ASSERT(told.find(base::set_aside_key(key)) != std::string::npos);
}

// A load again keeps the same set-aside text and tells again; a good alert
// beside a damaged one is still watched.
TEST(DamagedAlert, ADamagedRowBesideAGoodOneLeavesTheGoodOneWatched) {
    ::orv::test::TempDir dir;
    const ::orv::test::LogPathScope log_here(dir / "log");
    core::Workspace ws = *core::load_workspace(dir.path() / "ws");
    const std::string text = stored_alert_text();
    const auto bad = core::save_alert(store_write_for_tests(), ws, 0, text.substr(0, text.size() - 1));  // a torn write
    const auto good = core::save_alert(store_write_for_tests(), ws, 0, text);
    ASSERT_TRUE(bad && good);
    for (int load = 0; load < 2; ++load) {
        const AlertRuntime rt = load_alert_runtime(store_write_for_tests(), ws, {});
        ASSERT_EQ(rt.alerts.size(), 1u);
        EXPECT_EQ(rt.alerts[0].alert.id, *good);
        ASSERT_EQ(rt.unreadable.size(), 1u);
        EXPECT_EQ(rt.unreadable[0].id, *bad);
        EXPECT_TRUE(rt.unreadable[0].kept);
    }
    EXPECT_EQ(core::read_setting(ws, base::set_aside_key(unreadable_alert_key(*bad))),
              std::optional<std::string>(text.substr(0, text.size() - 1)));
}

}  // namespace
}  // namespace orv::engine
