#include "app/app.hpp"
#include "app/notes/reveal_notice.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/shell/menus.hpp"
#include "app/window_actions.hpp"
#include "app/snapshot/snapshot.hpp"

namespace orv::app {

void snapshot_menu_actions(App& app, MenuBody& menu) {
    WidgetEnv& w = menu.env;
    if (menu_item(w, menu.row(kMenuRowHeight), widget_id("snap-download"), "", "Download image", "", false).clicked)
        request_window_screenshot(app, SnapshotTarget::File);
    if (menu_item(w, menu.row(kMenuRowHeight), widget_id("snap-copy"), "", "Copy image", "", false).clicked)
        request_window_screenshot(app, SnapshotTarget::Clipboard);
    if (menu_item(w, menu.row(kMenuRowHeight), widget_id("snap-folder"), "", "Open snapshots folder", "", false)
            .clicked)
        reveal_with_notice(app.notes, snapshots_folder(app));
}

}  // namespace orv::app
