// The chart toolbar's snapshot menu: download, copy or open the snapshots folder.
#include "app/widgets/menu_popup.hpp"
#include "app/shell/menus.hpp"

namespace orv::app {

// Adds three rows to the menu and returns the one clicked in this frame, or None. Nothing is
// downloaded, copied or opened here, and `menu.close` is left as it was: the caller gets the
// choice and acts on it.
SnapshotMenuChoice snapshot_menu_actions(MenuBody& menu) {
    WidgetEnv& w = menu.env;
    SnapshotMenuChoice choice = SnapshotMenuChoice::None;
    if (menu_item(w, menu.row(kMenuRowHeight), widget_id("snap-download"), "", "Download image", "", false).clicked)
        choice = SnapshotMenuChoice::Download;
    if (menu_item(w, menu.row(kMenuRowHeight), widget_id("snap-copy"), "", "Copy image", "", false).clicked)
        choice = SnapshotMenuChoice::Copy;
    if (menu_item(w, menu.row(kMenuRowHeight), widget_id("snap-folder"), "", "Open snapshots folder", "", false)
            .clicked)
        choice = SnapshotMenuChoice::OpenFolder;
    return choice;
}

}  // namespace orv::app
