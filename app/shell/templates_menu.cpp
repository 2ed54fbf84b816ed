// The chart toolbar's indicator templates menu: saving the chart's studies as a template and applying one.
#include "app/favorites.hpp"
#include "core/workspace.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/shell/menus.hpp"
#include "app/ui/icons.hpp"
#include "app/notes/save_notice.hpp"
#include "core/settings.hpp"

#include <algorithm>

namespace orv::app {

// Saving and applying are only reported in the returned choice, and both close the menu. Starring
// and deleting are carried out here and leave it open, so several templates can be tidied in one
// go.
TemplatesMenuChoice indicator_templates_menu(core::StoreWrite can_write, const FavouritesMenuContext& ctx,
                                             MenuBody& menu) {
    core::Workspace& workspace = ctx.workspace;
    TemplatesMenuChoice choice;
    WidgetEnv& w = menu.env;
    const ThemePalette& p = w.palette;
    if (menu_item(w, menu.row(kMenuRowHeight), widget_id("tm-save"), icon::text(icon::kFloppyDisk),
                  "Save indicator template", "", false)
            .clicked) {
        choice.save_indicator_template = true;
        menu.close = true;
    }
    // The names are copied so that the loop below doesn't walk the workspace's own list while a
    // delete works on that list.
    std::vector<std::string> names;
    if (auto it = workspace.templates.find("indicators"); it != workspace.templates.end())
        for (const auto& t : it->second) names.push_back(t.name);
    if (names.empty()) return choice;
    paint_menu_separator(w.painter, p, menu.row(9.0f));
    // Taken once before the loop, so a star clicked in this frame shows its new state in the next
    // one.
    const std::vector<std::string> favourites = core::favorites_of(workspace, "indicator_template");
    const Vec2 pointer = pointer_position();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const Rect row = menu.row(kMenuRowHeight);
        const Vec2 mid = row.center();
        // Two 24 x 24 targets inside the row. For a row from x 0 to 240, the star covers 6 to 30
        // and the trash can 212 to 236.
        const Rect star{{row.min.x + 18.0f - 12.0f, mid.y - 12.0f}, {row.min.x + 18.0f + 12.0f, mid.y + 12.0f}};
        const Rect del{{row.max.x - 16.0f - 12.0f, mid.y - 12.0f}, {row.max.x - 16.0f + 12.0f, mid.y + 12.0f}};
        const Response star_r = interact(star, widget_id("tm-star", int(i)), Sense::Click);
        const Response del_r = interact(del, widget_id("tm-delete", int(i)), Sense::Click);
        const Response row_r = menu_item(w, row, widget_id("tm-row", int(i)), " ", name, "", false);
        const bool favourite = std::find(favourites.begin(), favourites.end(), name) != favourites.end();
        const FontSpec glyph_font{FontFamily::Proportional, 14.0f};
        auto glyph_at = [&](Vec2 c, char32_t glyph, Rgba colour) {
            const std::string g = icon::text(glyph);
            const Vec2 s = w.painter.text_size(glyph_font, g);
            w.painter.text({c.x - s.x * 0.5f, c.y - s.y * 0.5f}, glyph_font, colour, g);
        };
        // Painted after menu_item so that the glyphs lie over the row's own drawing. The star
        // shows on every row, the trash can only on the row under the pointer.
        if (favourite) {
            paint_star(w.painter, star.center(), p[kWarning]);
            hover_text(star_r, kRemoveFromTopBarTip);
        } else {
            glyph_at(star.center(), icon::kStar, star.contains(pointer) ? p[kStrongText] : p[kFaintText]);
            hover_text(star_r, kShowInTopBarTip);
        }
        if (row.contains(pointer))
            glyph_at(del.center(), icon::kTrash, del.contains(pointer) ? p[kDown] : p[kFaintText]);
        hover_text(del_r, "Delete template");
        // Star and delete lie within the row, so they are tested before it: one click does one
        // thing, and a click on either doesn't also apply the template.
        if (star_r.clicked) {
            note_save(ctx.notes, "favourites", toggle_favorite(can_write, workspace, "indicator_template", name));
        } else if (del_r.clicked) {
            // The star goes first, so that a deleted template doesn't stay among the favourites.
            // The test matters because a toggle would otherwise add the name.
            if (favourite)
                note_save(ctx.notes, "favourites", toggle_favorite(can_write, workspace, "indicator_template", name));
            // A delete that fails leaves the template listed: the user sees it stayed.
            (void)core::delete_template(can_write, workspace, "indicators", name);
        } else if (row_r.clicked) {
            choice.apply = name;
            menu.close = true;
        }
    }
    return choice;
}

}  // namespace orv::app
