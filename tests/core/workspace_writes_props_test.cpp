// Every write of the workspace's saves fails in turn: for generated changes
// (the app's settings, a favourites list, a layout, a template, a study's
// default inputs, an alert, an alert's firing) each row the save writes is
// made to fail, one at a time, until the save makes no more; every failure is
// told in words and leaves the workspace, opened afresh, as it was saved before.
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "tests/support/failing_writes.hpp"
#include "tests/support/generated_docs.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orv::core {
namespace {

// What a fresh opening of the workspace reads.
struct StoredWorkspace {
    AppSettings settings;
    std::vector<std::pair<std::int64_t, std::string>> layouts;  // id, name
    // Keyed by the same ids as the layouts above. The optional keeps a layout with no text apart
    // from one whose text is empty.
    std::map<std::int64_t, std::optional<std::string>> layout_texts;
    std::map<std::string, std::vector<TemplateEntry>> templates;
    std::map<std::string, std::string> defaults;
    std::map<std::string, std::vector<std::string>> favorites;
    std::vector<std::pair<std::int64_t, std::string>> alerts;
    // A count of log rows only, so a comparison notices a firing added or lost, not a change
    // inside one.
    std::size_t fired = 0;
    // Compares every member, vectors in order too, so a member added here joins the check as soon
    // as read_stored_workspace fills it.
    friend bool operator==(const StoredWorkspace&, const StoredWorkspace&) = default;
};

// Opens a second workspace on the directory while the property's own is still open, so the result
// comes from what was stored and not from what that one holds in memory.
StoredWorkspace read_stored_workspace(const std::filesystem::path& dir) {
    auto ws = load_workspace(dir);
    // RC_ASSERT throws, so it can end the case from a helper that returns a value.
    RC_ASSERT(ws.has_value());
    StoredWorkspace s;
    s.settings = ws->app_settings;
    for (const LayoutSummary& l : ws->layouts) {
        s.layouts.emplace_back(l.id, l.name);
        auto text = load_layout(*ws, l.id);
        RC_ASSERT(text.has_value());
        s.layout_texts[l.id] = *text;
    }
    s.templates = ws->templates;
    s.defaults = ws->indicator_defaults;
    s.favorites = ws->favorites;
    // The loop below draws rows until one comes back empty; their order becomes part of the
    // comparison.
    auto alerts = query_alerts(*ws);
    RC_ASSERT(alerts.has_value());
    while (auto row = collect_alert_rows(*alerts)) s.alerts.emplace_back(row->id, row->json);
    auto log = query_alert_log(*ws, 1'000'000);
    RC_ASSERT(log.has_value());
    while (collect_alert_log_rows(*log)) ++s.fired;
    return s;
}

using SaveStep = std::function<StorageResult<void>(Workspace&)>;

// One generated change, and the words naming it in a shrunk case.
struct WorkspaceChange {
    std::string what;
    // Run once for each n, so it has to be repeatable; the lambdas below capture their data by
    // value for that reason.
    SaveStep save;
};

// Picks one of seven kinds of change with equal weight. Ids, kinds and studies come from very
// small sets, so later changes in a list often land on what an earlier one saved: layout ids, for
// example, are 1, 2 or 3, as inRange leaves out its upper end.
rc::Gen<WorkspaceChange> gen_workspace_change() {
    const auto text = ::orv::test::gen_user_text();
    const auto kinds = rc::gen::element<std::string>("chart", "study", "symbol");
    return rc::gen::oneOf(
        rc::gen::apply(
            [](std::string theme, std::string font, bool updates) {
                const AppSettings a{theme, font, updates};
                return WorkspaceChange{"settings " + theme + "/" + font, [a](Workspace& ws) {
                                           return save_app_settings(store_write_for_tests(), ws, a);
                                       }};
            },
            text, text, rc::gen::arbitrary<bool>()),
        rc::gen::apply(
            [](std::string kind, std::vector<std::string> keys) {
                return WorkspaceChange{
                    "favorites " + kind + " x" + std::to_string(keys.size()),
                    [kind, keys](Workspace& ws) { return replace_favorites(store_write_for_tests(), ws, kind, keys); }};
            },
            kinds, ::orv::test::gen_list(6, text)),
        rc::gen::apply(
            [](int id, std::string name, std::string json) {
                return WorkspaceChange{"layout " + std::to_string(id), [id, name, json](Workspace& ws) {
                                           return save_layout(store_write_for_tests(), ws, id, name, json);
                                       }};
            },
            rc::gen::inRange(1, 4), text, text),
        rc::gen::apply(
            [](std::string kind, std::string name, std::string json) {
                return WorkspaceChange{"template " + kind + " " + name, [kind, name, json](Workspace& ws) {
                                           return save_template(store_write_for_tests(), ws, kind, name, json);
                                       }};
            },
            kinds, text, text),
        rc::gen::apply(
            [](std::string study, std::optional<std::string> json) {
                // Half of these carry no text at all, the other half a generated one.
                return WorkspaceChange{"defaults " + study, [study, json](Workspace& ws) {
                                           return put_indicator_default(
                                               store_write_for_tests(), ws, study,
                                               json ? std::optional<std::string_view>(*json) : std::nullopt);
                                       }};
            },
            rc::gen::element<std::string>("sma", "rsi"),
            rc::gen::oneOf(rc::gen::just(std::optional<std::string>()),
                           rc::gen::map(text, [](std::string t) { return std::optional<std::string>(t); }))),
        rc::gen::apply(
            [](int id, std::string json) {
                // The return type is spelled out because the error and the empty braces give the
                // compiler no common type to deduce.
                return WorkspaceChange{"alert " + std::to_string(id), [id, json](Workspace& ws) -> StorageResult<void> {
                                           // Unlike the other saves, this one returns a value on
                                           // success; it is dropped to fit SaveStep, while an
                                           // error is passed on whole.
                                           auto saved = save_alert(store_write_for_tests(), ws, id, json);
                                           if (!saved) return std::unexpected(std::move(saved.error()));
                                           return {};
                                       }};
            },
            rc::gen::inRange(0, 3), text),
        rc::gen::apply(
            [](int alert, std::int64_t time, std::string json) {
                // The alert number is drawn independently of the other changes, so a firing may be
                // logged with no alert change before it.
                return WorkspaceChange{"fired " + std::to_string(alert), [alert, time, json](Workspace& ws) {
                                           return append_alert_log(store_write_for_tests(), ws, alert, time, json);
                                       }};
            },
            rc::gen::inRange(1, 3), rc::gen::inRange<std::int64_t>(0, 1'000'000), text));
}

// RapidCheck finds this by argument-dependent lookup, so it must stay in WorkspaceChange's
// namespace.
void showValue(const WorkspaceChange& c, std::ostream& os) { os << c.what; }

// One workspace serves the whole list: each retry runs on the object that just went through a
// failed save, and each change builds on those saved before it.
RC_GTEST_PROP(WorkspaceWriteProperties, EachFailedWriteLeavesWhatWasSavedBefore, ()) {
    const std::vector<WorkspaceChange> changes = *::orv::test::gen_list(5, gen_workspace_change());
    ::orv::test::TempDir dir;
    // Declared after the directory, so it is destroyed first.
    auto ws = load_workspace(dir.path());
    RC_ASSERT(ws.has_value());
    for (const WorkspaceChange& change : changes) {
        // Taken once per change, so anything left behind by one failed attempt still shows after
        // the next.
        const StoredWorkspace before = read_stored_workspace(dir.path());
        // A save of two rows fails at n = 1 and n = 2, then passes at n = 3 with 2 written; one
        // that writes nothing passes at n = 1.
        for (int n = 1;; ++n) {
            // Ends the case if a save keeps failing whatever n is; up to 48 rows fit, passing at n
            // = 49.
            RC_ASSERT(n < 50);
            RC_ASSERT(::orv::test::fail_nth_write(ws->db(store_write_for_tests()), n));
            // The result is kept rather than asserted at once, so the failing is switched off on
            // either outcome before an assert can throw or the state is read again.
            const auto saved = change.save(*ws);
            const int written = ::orv::test::writes_counted(ws->db(store_write_for_tests()));
            ::orv::test::stop_failing_writes(ws->db(store_write_for_tests()));
            // Success with n or more writes counted would mean a failed write went unreported.
            if (saved) {
                // Every row it wrote went through: the n-th was never reached.
                RC_ASSERT(written < n);
                break;
            }
            RC_ASSERT(!saved.error().text().empty());
            RC_ASSERT(read_stored_workspace(dir.path()) == before);
        }
    }
}

}  // namespace
}  // namespace orv::core
