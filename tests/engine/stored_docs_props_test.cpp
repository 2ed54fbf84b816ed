// Stored documents of the engine, generated and damaged: a lab setup and the
// paper accounts read back as they were saved, through their texts and
// through the workspace; a saved text damaged at any byte (a bit flipped, or
// cut there) reads as the format's model reads it or is refused in words, and
// a refused lab setup is kept aside as it was; and every write of a save
// failing in turn leaves the setup saved before it as it was.
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "engine/lab/lab_setup.hpp"
#include "engine/paper/paper_doc.hpp"
#include "tests/engine/doc_programs.hpp"
#include "tests/support/doc_tables.hpp"
#include "tests/support/failing_writes.hpp"
#include "tests/support/generated_docs.hpp"
#include "tests/support/temp_dir.hpp"

#include "tests/support/generated_lists.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orv::engine::stored_props {

using ::orv::test::damaged_at;
using ::orv::test::gen_user_text;

rc::Gen<double> gen_finite(double lo, double hi) {
    return rc::gen::map(rc::gen::inRange(0, 1'000'001), [lo, hi](int k) { return lo + (hi - lo) * k / 1e6; });
}

rc::Gen<std::uint64_t> gen_count(double lo, double hi) {
    return rc::gen::map(rc::gen::inRange(std::int64_t(lo), std::int64_t(hi) + 1),
                        [](std::int64_t v) { return std::uint64_t(v); });
}

rc::Gen<Range> gen_range() {
    return rc::gen::oneOf(rc::gen::exec([] {
                              const int from = *rc::gen::inRange(-1000, 1000), span = *rc::gen::inRange(0, 500);
                              return Range{IntRange{from, from + span, *rc::gen::inRange(1, 20)}};
                          }),
                          rc::gen::exec([] {
                              const double from = *gen_finite(-100, 100), span = *gen_finite(0, 50);
                              return Range{FloatRange{from, from + span, *gen_finite(0.01, 5)}};
                          }),
                          rc::gen::just(Range{BoolRange{}}),
                          rc::gen::map(::orv::test::gen_list(4, gen_user_text()),
                                       [](std::vector<std::string> v) { return Range{ChoiceRange{std::move(v)}}; }));
}

// Generators here draw one field after another inside one generator: one
// built of others by apply or tuple instantiates its shrinking for every mix
// of types, which made this file among the slowest of its program to compile.
rc::Gen<ParamRow> gen_row() {
    return rc::gen::exec([] {
        return ParamRow{*gen_user_text(), *gen_user_text(), *rc::gen::arbitrary<bool>(), *gen_range()};
    });
}

// A setup the form could have saved: every number within its field's bounds.
rc::Gen<LabSetup> gen_lab_setup() {
    return rc::gen::exec([] {
        LabSetup s;
        s.mode = static_cast<LabMode>(*rc::gen::inRange(0, 4));
        s.method = static_cast<SearchMethod>(*rc::gen::inRange(0, 3));
        s.trials = *gen_count(10, 5000);
        s.objective = static_cast<Objective>(*rc::gen::inRange(0, 8));
        s.min_trades = *gen_count(0, 10000);
        s.in_sample = *gen_count(20, 1e6);
        s.out_sample = *gen_count(5, 1e6);
        s.anchored = *rc::gen::arbitrary<bool>();
        s.mc.runs = *gen_count(100, 100000);
        s.mc.method = static_cast<McMethod>(*rc::gen::inRange(0, 2));
        s.mc.ruin_pct = *gen_finite(1, 100);
        s.mc.seed = *rc::gen::arbitrary<std::uint64_t>();
        if (*rc::gen::arbitrary<bool>()) s.universe = WatchlistUniverse{*rc::gen::inRange<std::int64_t>(0, 1'000'000)};
        else s.universe = PresetUniverse{*gen_user_text()};
        s.port_bars = *gen_count(100, 20000);
        for (auto& [name, rows] :
             *::orv::test::gen_list(3, rc::gen::pair(gen_user_text(), ::orv::test::gen_list(4, gen_row()))))
            s.params.emplace(std::move(name), std::move(rows));
        return s;
    });
}

rc::Gen<double> gen_amount() {
    return rc::gen::map(rc::gen::inRange<std::int64_t>(-100'000'000, 100'000'001),
                        [](std::int64_t cents) { return double(cents) / 100.0; });
}

rc::Gen<double> gen_price() {
    return rc::gen::map(rc::gen::inRange<std::int64_t>(1, 10'000'000),
                        [](std::int64_t c) { return double(c) / 1000.0; });
}

template <class T>
rc::Gen<std::optional<T>> gen_optional(rc::Gen<T> g) {
    return rc::gen::oneOf(rc::gen::just(std::optional<T>()),
                          rc::gen::map(std::move(g), [](T v) { return std::optional<T>(std::move(v)); }));
}

// The damaged texts the slow model of the format judges: one byte in this many.
constexpr std::size_t kModelStride = 16;

const char* const kPaperSymbols[] = {"NASDAQ:AAPL", "BINANCE:BTCUSDT", "FX:EURUSD", "NSE:RELIANCE", "X"};
const char* const kCurrencies[] = {"", "USD", "EUR", "INR", "usdt"};

rc::Gen<std::string> gen_symbol() {
    return rc::gen::map(rc::gen::inRange(0, 5), [](int i) { return std::string(kPaperSymbols[i]); });
}
rc::Gen<std::string> gen_currency() {
    return rc::gen::map(rc::gen::inRange(0, 5), [](int i) { return std::string(kCurrencies[i]); });
}

// An order type with the data its saved form keeps.
rc::Gen<Kind> gen_kind() {
    return rc::gen::exec([] {
        const int tag = *rc::gen::inRange(0, 5);
        const double a = *gen_price(), b = *gen_price();
        const bool armed = *rc::gen::arbitrary<bool>();
        switch (static_cast<KindTag>(tag)) {
            case KindTag::Market: return Kind::market();
            case KindTag::Limit: return Kind::limit_at(a);
            case KindTag::Stop: return Kind::stop_at(a);
            case KindTag::StopLimit: return Kind::stop_limit(a, b, armed);
            case KindTag::Trailing: return Kind::trailing(a, b);
        }
        return Kind::market();
    });
}

rc::Gen<Account> gen_account() {
    const auto position = rc::gen::exec([] {
        Position p{*gen_symbol(), *gen_amount(), *gen_price(), *rc::gen::arbitrary<std::int64_t>(), *gen_currency()};
        if (p.qty == 0) p.qty = 1;
        return p;
    });
    const auto order = rc::gen::exec([] {
        return PaperOrder{*rc::gen::arbitrary<std::uint64_t>(),
                          *gen_symbol(),
                          *rc::gen::arbitrary<bool>(),
                          *gen_price(),
                          *gen_kind(),
                          *gen_optional(gen_price()),
                          *gen_optional(gen_price()),
                          *gen_optional(rc::gen::arbitrary<std::uint64_t>()),
                          *rc::gen::arbitrary<bool>(),
                          *rc::gen::arbitrary<std::int64_t>(),
                          *gen_currency()};
    });
    const auto fill = rc::gen::exec([] {
        PaperFill f{*rc::gen::arbitrary<std::uint64_t>(),
                    *gen_symbol(),
                    *rc::gen::arbitrary<bool>(),
                    *gen_price(),
                    *gen_price(),
                    *rc::gen::arbitrary<std::int64_t>(),
                    *gen_amount(),
                    *gen_amount()};
        f.commission = std::abs(f.commission);
        return f;
    });
    return rc::gen::exec([=] {
        Account a = new_paper_account(*gen_user_text(), *gen_amount());
        a.balance = *gen_amount();
        a.commission_pct = *rc::gen::inRange(0, 100) / 100.0;
        a.slippage_pct = *rc::gen::inRange(0, 100) / 100.0;
        a.leverage = *rc::gen::inRange(1, 101);
        a.currency = *gen_currency();
        a.positions = *::orv::test::gen_list(4, position);
        a.orders = *::orv::test::gen_list(4, order);
        a.fills = *::orv::test::gen_list(4, fill);
        a.next_id = *rc::gen::inRange<std::uint64_t>(1, 1'000'000);
        return a;
    });
}

// The saved parts of two accounts are the same.
bool same_saved_account(const Account& a, const Account& b) {
    return a.name == b.name && a.initial == b.initial && a.balance == b.balance &&
           a.commission_pct == b.commission_pct && a.slippage_pct == b.slippage_pct && a.leverage == b.leverage &&
           a.currency == b.currency && a.positions == b.positions && a.orders == b.orders && a.fills == b.fills &&
           a.next_id == b.next_id;
}

core::Workspace open_workspace(const ::orv::test::TempDir& dir) {
    auto ws = core::load_workspace(dir.path());
    RC_ASSERT(ws.has_value());
    return std::move(*ws);
}

RC_GTEST_PROP(StoredDocProperties, ALabSetupReadsBackAsSaved, ()) {
    const LabSetup s = *gen_lab_setup();
    const std::string text = lab_setup_json(s);
    const auto back = read_lab_setup_text(text);
    RC_ASSERT(back.has_value());
    RC_ASSERT(*back == s);
    RC_ASSERT(lab_setup_json(*back) == text);
}

RC_GTEST_PROP(StoredDocProperties, ALabSetupSavedInTheWorkspaceLoadsAsSaved, ()) {
    const LabSetup s = *gen_lab_setup();
    ::orv::test::TempDir dir;
    {
        core::Workspace ws = open_workspace(dir);
        RC_ASSERT(save_lab_setup(store_write_for_tests(), ws, s).has_value());
    }
    core::Workspace again = open_workspace(dir);
    const LabSetupLoad load = load_lab_setup(store_write_for_tests(), again);
    RC_ASSERT(!load.notice.has_value());
    RC_ASSERT(load.setup.has_value());
    RC_ASSERT(*load.setup == s);
}

// Damaged at any byte, a setup text reads as a setup the form could have
// saved, and as the format's model reads it, or is refused with the reader's
// words.
RC_GTEST_PROP(StoredDocProperties, ADamagedLabSetupTextReadsOrIsRefusedInWords, ()) {
    const std::string text = lab_setup_json(*gen_lab_setup());
    const int bit = *rc::gen::inRange(0, 8);
    // The model is slow: it judges every sixteenth byte, from a generated first.
    const std::size_t phase = *rc::gen::inRange<std::size_t>(0, kModelStride);
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (const std::string& damaged : damaged_at(text, at, bit)) {
            const auto read = read_lab_setup_text(damaged);
            if (read) {
                RC_ASSERT(!lab_setup_problem(*read).has_value());
            } else {
                RC_ASSERT(!read.error().message.empty());
            }
            if (at % kModelStride == phase)
                ::orv::test::doc::check_damaged_text(::orv::test::doc::lab_setup_model(), test::lab_read_write,
                                                     damaged);
        }
    }
}

RC_GTEST_PROP(StoredDocProperties, PaperAccountsReadBackAsSaved, ()) {
    const Account active = *gen_account();
    const std::vector<Account> others = *::orv::test::gen_list(3, gen_account());
    std::size_t dropped = 0;
    const std::string text = paper_accounts_json(active, others, &dropped);
    RC_ASSERT(dropped == 0u);
    const auto back = read_paper_saved(text);
    RC_ASSERT(back.has_value());
    RC_ASSERT(back->accounts.size() == others.size() + 1);
    RC_ASSERT(back->active == 0u);
    RC_ASSERT(same_saved_account(back->accounts[0], active));
    for (std::size_t i = 0; i < others.size(); ++i) RC_ASSERT(same_saved_account(back->accounts[i + 1], others[i]));
}

// Damaged at any byte, the accounts' text loads as the format's model reads
// it, or is refused with the reader's words.
RC_GTEST_PROP(StoredDocProperties, DamagedPaperAccountsReadOrAreRefusedInWords, ()) {
    const std::string text = paper_accounts_json(*gen_account(), {});
    const int bit = *rc::gen::inRange(0, 8);
    const std::size_t phase = *rc::gen::inRange<std::size_t>(0, kModelStride);
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (const std::string& damaged : damaged_at(text, at, bit)) {
            const auto read = read_paper_saved(damaged);
            if (!read) RC_ASSERT(!read.error().message.empty());
            if (at % kModelStride == phase)
                ::orv::test::doc::check_damaged_text(::orv::test::doc::paper_saved_model(),
                                                     test::paper_loaded_and_saved, damaged);
        }
    }
}

// In the workspace: each damaged text loads as a setup, or the user is told
// and the text is kept aside byte for byte.
TEST(StoredDocs, ADamagedStoredLabSetupIsToldAndKeptAside) {
    LabSetup s;
    s.trials = 321;
    s.universe = PresetUniverse{"My \"list\" é"};
    s.params["strategy.pine"] = {ParamRow{"len", "Length", true, IntRange{5, 50, 5}},
                                 ParamRow{"src", "Source", false, ChoiceRange{{"close", "open"}}}};
    const std::string text = lab_setup_json(s);
    ::orv::test::TempDir dir;
    auto ws = core::load_workspace(dir.path());
    ASSERT_TRUE(ws) << ws.error().text();
    std::size_t refused = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (const std::string& damaged : damaged_at(text, at, int(at % 8))) {
            SCOPED_TRACE(damaged);
            ASSERT_TRUE(core::put_setting(store_write_for_tests(), *ws, kLabSetting, damaged));
            ASSERT_TRUE(core::put_setting(store_write_for_tests(), *ws, kLabSettingAside, "none"));
            const LabSetupLoad load = load_lab_setup(store_write_for_tests(), *ws);
            if (load.setup) {
                EXPECT_FALSE(load.notice);
                EXPECT_FALSE(lab_setup_problem(*load.setup));
                continue;
            }
            ++refused;
            ASSERT_TRUE(load.notice);
            EXPECT_NE(load.notice->find("kept aside"), std::string::npos) << *load.notice;
            const auto aside = core::get_setting(*ws, kLabSettingAside);
            ASSERT_TRUE(aside && *aside);
            EXPECT_EQ(**aside, damaged);
        }
    }
    EXPECT_GT(refused, text.size());
}

// Every row a save writes fails in turn: each failure is told, and the setup
// saved before loads as it was; once no write fails, the new one loads.
TEST(StoredDocs, EachFailedWriteOfALabSaveLeavesTheSavedSetup) {
    LabSetup before;
    before.trials = 40;
    LabSetup after = before;
    after.trials = 900;
    after.params["s"] = {ParamRow{"a", "A", true, FloatRange{1, 2, 0.5}}};
    ::orv::test::TempDir dir;
    auto ws = core::load_workspace(dir.path());
    ASSERT_TRUE(ws) << ws.error().text();
    ASSERT_TRUE(save_lab_setup(store_write_for_tests(), *ws, before));
    int n = 1;
    for (;; ++n) {
        ASSERT_LT(n, 100);
        ASSERT_TRUE(::orv::test::fail_nth_write(ws->db(store_write_for_tests()), n));
        const auto saved = save_lab_setup(store_write_for_tests(), *ws, after);
        const int written = ::orv::test::writes_counted(ws->db(store_write_for_tests()));
        ::orv::test::stop_failing_writes(ws->db(store_write_for_tests()));
        if (saved) {
            EXPECT_LT(written, n);
            break;
        }
        EXPECT_NE(saved.error().message.find(::orv::test::kPlantedWriteFailure), std::string::npos)
            << saved.error().message;
        EXPECT_TRUE(saved.error().message.starts_with("Couldn't save the lab setup: ")) << saved.error().message;
        const LabSetupLoad load = load_lab_setup(store_write_for_tests(), *ws);
        ASSERT_TRUE(load.setup) << "write " << n;
        EXPECT_EQ(*load.setup, before) << "write " << n;
    }
    EXPECT_GT(n, 1);
    const LabSetupLoad load = load_lab_setup(store_write_for_tests(), *ws);
    ASSERT_TRUE(load.setup);
    EXPECT_EQ(*load.setup, after);
}

}  // namespace orv::engine::stored_props
