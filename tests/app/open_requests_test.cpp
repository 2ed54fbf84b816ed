/*
 * Queues requests to open dialogs and checks which dialog is open once apply_open_requests has
 * run. A request carries what its dialog needs, such as a study id or a version, and the tests
 * read it back through dialog_state, naming the state type of the expected dialog. Applying
 * empties the queue even when nothing opens. The app holds one dialog at a time in app.modal, so a
 * later request replaces an earlier one.
 */
#include "app/chart_slots.hpp"
#include "app/dialog_openers.hpp"
#include "app/open_requests.hpp"
#include "series/builtins/catalog.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/modal_state.hpp"
#include "app/shell_state.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using testing_util::AppHarness;

TEST(OpenRequests, EachOpensItsDialogWithTheStateItCarries) {
    AppHarness h;
    App& app = *h.app;
    const series::BuiltinEntry* rsi = series::find_builtin("rsi");
    ASSERT_NE(rsi, nullptr);
    // The settings request needs the id of a study that is on the chart, because an unknown id
    // opens nothing.
    const std::uint64_t study = add_study_with_defaults(app, *rsi);
    struct Case {
        const char* name;
        OpenRequest request;
        DialogKind kind;
    };
    const Case cases[] = {
        {"study settings", OpenRequest::study_settings(study), DialogKind::StudySettings},
        {"chart settings", OpenRequest::of(OpenKind::ChartSettings), DialogKind::ChartSettings},
        {"chart template", OpenRequest::save_template(false), DialogKind::SaveTemplate},
        {"go to date", OpenRequest::go_to_date("UTC", 1'700'000'000'000), DialogKind::GoToDate},
        {"what's new", OpenRequest::whats_new("1.2.3"), DialogKind::WhatsNew},
        {"clear price cache", OpenRequest::of(OpenKind::ClearPriceCache), DialogKind::ClearPriceCache},
        {"new paper account", OpenRequest::paper_account(true), DialogKind::PaperAccount},
        {"add to watchlist", OpenRequest::of(OpenKind::AddToWatchlistSearch), DialogKind::SymbolSearch},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a dialog left by the previous one cannot pass for this one's.
        app.modal.reset();
        app.shell.open_requests.push_back(c.request);
        apply_open_requests(app);
        EXPECT_TRUE(app.shell.open_requests.empty()) << c.name;
        ASSERT_TRUE(app.modal) << c.name;
        EXPECT_EQ(app.modal->kind, c.kind) << c.name;
    }
    // What each carried reaches the dialog.
    app.shell.open_requests = {OpenRequest::save_template(true)};
    apply_open_requests(app);
    ASSERT_NE(dialog_state<SaveTemplateState>(*app.modal), nullptr);
    EXPECT_TRUE(dialog_state<SaveTemplateState>(*app.modal)->indicator);
    app.shell.open_requests = {OpenRequest::whats_new("1.2.3")};
    apply_open_requests(app);
    EXPECT_EQ(dialog_state<WhatsNewState>(*app.modal)->releases, std::vector<std::string>{"1.2.3"});
    app.shell.open_requests = {OpenRequest::paper_account(false)};
    apply_open_requests(app);
    EXPECT_FALSE(dialog_state<PaperAccountForm>(*app.modal)->is_new);
    app.shell.open_requests = {OpenRequest::of(OpenKind::AddToWatchlistSearch)};
    apply_open_requests(app);
    EXPECT_EQ(dialog_state<SymbolDialog>(*app.modal)->target, SymbolTarget::AddToWatchlist);
    app.shell.open_requests = {OpenRequest::study_settings(study)};
    apply_open_requests(app);
    EXPECT_EQ(dialog_state<StudySettingsState>(*app.modal)->study_id, study);
}

TEST(OpenRequests, TheLastOfSeveralIsOpenAndAGoneStudyOpensNothing) {
    AppHarness h;
    App& app = *h.app;
    // Both are applied in a single call, in queue order, so the second ends up as the open dialog.
    app.shell.open_requests = {OpenRequest::of(OpenKind::ChartSettings), OpenRequest::whats_new("1.0")};
    apply_open_requests(app);
    ASSERT_TRUE(app.modal);
    EXPECT_EQ(app.modal->kind, DialogKind::WhatsNew);
    app.modal.reset();
    // No study has this id. The modal was reset just before, so it stays empty, and the request is
    // still taken off the queue rather than tried again.
    app.shell.open_requests = {OpenRequest::study_settings(987654321)};
    apply_open_requests(app);
    EXPECT_FALSE(app.modal);
    EXPECT_TRUE(app.shell.open_requests.empty());
}

}  // namespace
}  // namespace orv::app
