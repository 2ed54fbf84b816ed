/*
 * Clears the settings forms on opening and again on closing, then lets the export page do its
 * share.
 */
#include "app/shell/settings_window.hpp"

#include "app/app.hpp"
#include "app/transfer/export_page.hpp"

namespace orv::app {

void settings_window_opened(App& app) {
    app.settings.forms = {};
    export_page_opened(app);
}

void settings_window_closed(App& app) {
    app.settings.forms = {};
    export_page_closed(app);
}

}  // namespace orv::app
