// The settings window in a headless frame: the General page switches the
// theme and the number style for the whole window and stores both.
#include "tests/app/settings_driver.hpp"

#include "app/format.hpp"
#include "app/settings/settings_state.hpp"
#include "app/window_actions.hpp"
#include "core/settings.hpp"

namespace orv::app {
namespace {

using testing_util::AppHarness;
using testing_util::SettingsDriver;

TEST(SettingsWindow, GeneralPageSwitchesTheThemeAndTheNumberStyle) {
    AppHarness h;
    App& app = *h.app;
    // display_flag takes no App, so the number style lives outside the harness. It is loaded here
    // and again at the end so that a style chosen in one test does not carry over into the next.
    load_number_styles("");
    toggle_settings_page(app, 0);
    h.frames.resize({1440, 2400});  // the whole page within reach of the pointer
    SettingsDriver d{h, 2400};
    d.draw();
    for (std::string_view heading :
         {"Folders", "Theme", "Font", "Symbol logos", "Large numbers", "Price cache", "Alerts"})
        EXPECT_TRUE(d.shows(heading)) << heading;
    EXPECT_TRUE(d.shows("Keep checking alerts"));
    EXPECT_TRUE(d.shows("Send a test email"));

    d.click("Midnight");
    // One click has to reach three places: the settings held in memory, the theme the window is
    // heading for, and the stored value that the next start reads.
    EXPECT_EQ(app.workspace.app_settings.theme, "Midnight");
    EXPECT_EQ(app.theme.theme_to.name, "Midnight");
    EXPECT_EQ(**core::get_setting(app.workspace, "theme"), "Midnight");

    EXPECT_FALSE(display_flag(MarketGroup::Ordinary));
    d.click("Lakhs, crores");  // the first row: US Markets
    EXPECT_TRUE(display_flag(MarketGroup::Ordinary));
    // The click changes one market group, yet the stored text names all three. It is compared as
    // exact text, so the order of the keys and the absence of spaces count too.
    EXPECT_EQ(**core::get_setting(app.workspace, "number_style"),
              R"({"crypto":"intl","india":"indian","us":"indian"})");
    load_number_styles("");
}

TEST(SettingsWindow, PagesKeepTheirFormsUntilTheWindowCloses) {
    AppHarness h;
    App& app = *h.app;
    toggle_settings_page(app, 2);
    SettingsDriver d{h};
    d.draw();
    ASSERT_TRUE(app.settings.forms.providers);
    EXPECT_TRUE(d.shows("ALPACA \u00b7 US STOCKS"));
    // The text goes straight into the form, not through a save. It can therefore only survive the
    // trip to page 3 and back if the form object itself is kept.
    app.settings.forms.providers->upstox_token = "typed";
    toggle_settings_page(app, 3);
    d.draw();
    EXPECT_TRUE(d.shows("Zoom in"));
    toggle_settings_page(app, 2);
    d.draw();
    EXPECT_EQ(app.settings.forms.providers->upstox_token, "typed");
    // Demo mode: a save is refused and says why.
    d.click("Save");
    EXPECT_TRUE(d.shows("Provider settings can only be saved in a regular desktop session."));
    toggle_settings_page(app, 2);  // the same page again closes the window
    EXPECT_FALSE(app.shell.settings_page);
    EXPECT_FALSE(app.settings.forms.providers);
    toggle_settings_page(app, 5);
    d.draw();
    EXPECT_TRUE(d.shows("Orvantis 0.3.4"));
    EXPECT_TRUE(d.shows("In-app updates are disabled."));
}

TEST(SettingsWindow, ALongSaveFailureWrapsWithinThePage) {
    AppHarness h;
    App& app = *h.app;
    toggle_settings_page(app, 2);
    SettingsDriver d{h};
    d.draw();
    ASSERT_TRUE(app.settings.forms.providers);
    // The message comes to 594 characters: 51 here, 12 times 42 from the loop, and 39 at the end.
    std::string why = "Couldn't save: no Secret Service keyring answered (";
    for (int i = 0; i < 12; ++i) why += "org.freedesktop.DBus.Error.ServiceUnknown ";
    why += "was not provided by any .service files)";
    app.settings.forms.providers->message = why;
    d.draw();
    std::string shown;
    for (const auto& s : d.painter.shapes()) {
        if (s.kind != RecordingPainter::Kind::Text) continue;
        // The limit holds for every text drawn, not just for the pieces of the message.
        EXPECT_LE(s.rect.max.x, 1200.0f) << s.text;
        // A drawn text counts as a piece of the message when it occurs in it word for word and is
        // longer than 20 characters, which keeps short labels out.
        if (why.find(s.text) != std::string::npos && s.text.size() > 20) shown += s.text;
    }
    // The allowance of 40 covers what the filter drops, such as a short last line or spaces lost
    // at the breaks: 554 of the 594 characters are enough.
    EXPECT_GE(shown.size() + 40, why.size()) << "the whole message shows, line by line";
}

}  // namespace
}  // namespace orv::app
