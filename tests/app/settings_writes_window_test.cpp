// The General page when the workspace refuses a write: the choice clicked
// is told in the notices with the disk's words and stays as it was, on the
// page and in the workspace; once writes go through, the same click saves.
#include "tests/app/settings_driver.hpp"

#include "app/format.hpp"
#include "app/logos/logo_state.hpp"
#include "app/notes/notes_state.hpp"
#include "app/settings/general_settings.hpp"
#include "app/window_actions.hpp"
#include "core/settings.hpp"
#include "tests/support/failing_writes.hpp"
#include "tests/support/store_write.hpp"

#include <algorithm>

namespace orv::app {
namespace {

using testing_util::AppHarness;
using testing_util::SettingsDriver;

std::size_t refusals_told(const App& app) {
    return std::size_t(std::ranges::count_if(app.notes.list, [](const Notice& n) {
        return n.title == kSettingNotSaved && n.body.find(::orv::test::kPlantedWriteFailure) != std::string::npos &&
               n.body.ends_with(kSettingStaysAsItWas);
    }));
}

TEST(SettingsWrites, AChoiceTheWorkspaceRefusesIsToldAndStaysAsItWas) {
    AppHarness h;
    App& app = *h.app;
    load_number_styles("");
    toggle_settings_page(app, 0);
    h.frames.resize({1440, 2400});  // the whole page within reach of the pointer
    SettingsDriver d{h, 2400};
    d.draw();
    const bool logos = app.logos.enabled;
    app.notes.list.clear();

    ASSERT_TRUE(::orv::test::fail_nth_write(app.workspace.db(store_write_for_tests()), 1));
    d.click("Show symbol logos");
    EXPECT_EQ(app.logos.enabled, logos);
    EXPECT_EQ(core::read_setting(app.workspace, core::setting_key::symbol_logos), std::nullopt);
    EXPECT_EQ(refusals_told(app), 1u);

    ASSERT_TRUE(::orv::test::fail_nth_write(app.workspace.db(store_write_for_tests()), 1));
    d.click("Lakhs, crores");  // the first row: US Markets
    EXPECT_FALSE(display_flag(MarketGroup::Ordinary));
    EXPECT_EQ(core::read_setting(app.workspace, core::setting_key::number_style), std::nullopt);
    EXPECT_EQ(refusals_told(app), 2u);

    ::orv::test::stop_failing_writes(app.workspace.db(store_write_for_tests()));
    d.draw();
    d.click("Show symbol logos");
    EXPECT_EQ(app.logos.enabled, !logos);
    EXPECT_EQ(core::read_setting(app.workspace, core::setting_key::symbol_logos),
              std::optional<std::string>(logos ? "off" : "on"));
    d.click("Lakhs, crores");
    EXPECT_TRUE(display_flag(MarketGroup::Ordinary));
    EXPECT_EQ(refusals_told(app), 2u);
    load_number_styles("");
}

}  // namespace
}  // namespace orv::app
