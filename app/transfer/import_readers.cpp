/*
 * Runs a section's text through the reader that belongs to it and hands back the reader's error
 * message, or nothing when it reads. What was parsed is dropped, as only the outcome counts here.
 */
#include "app/transfer/import_readers.hpp"

#include <fmt/format.h>

#include "app/screener/screen_setup_doc.hpp"
#include "app/watchlists/watchlists_doc.hpp"
#include "core/export/merge.hpp"
#include "core/export/section_shape.hpp"
#include "engine/indices/index_def.hpp"
#include "engine/lab/lab_setup.hpp"

namespace orv::app {

namespace {

template <class T>
std::optional<std::string> error_of(const base::Result<T>& r) {
    if (r) return std::nullopt;
    return r.error().message;
}

}  // namespace

std::optional<std::string> import_loader_problem(core::Section section, std::string_view text) {
    switch (section) {
        case core::Section::Lab:
            // A null setup passes before the reader sees it, so it isn't reported as a problem.
            if (core::setup_text_is_null(text)) return std::nullopt;
            return error_of(engine::read_lab_setup_text(text));
        case core::Section::Screener:
            if (core::setup_text_is_null(text)) return std::nullopt;
            return error_of(read_screen_setup(text));
        case core::Section::Indices: return error_of(engine::indices::read_index_defs(text));
        case core::Section::Watchlists: {
            // Two steps: the section must read as a list, then each row as a watchlist. The first
            // row that fails ends the check and is named in the message.
            auto lists = core::read_lists_section(text);
            if (!lists) return lists.error().text();
            for (const core::Row& row : lists->rows)
                if (auto items = read_watchlist_json(row.json); !items)
                    return fmt::format("the watchlist \"{}\": {}", row.name, items.error().message);
            return std::nullopt;
        }
        // A section without a case above passes unchecked.
        default: return std::nullopt;
    }
}

}  // namespace orv::app
