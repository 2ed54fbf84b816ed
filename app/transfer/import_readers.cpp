#include "app/transfer/import_readers.hpp"

#include <fmt/format.h>

#include "app/screener/screen_setup_doc.hpp"
#include "app/watchlists/watchlists_doc.hpp"
#include "core/export/merge.hpp"
#include "engine/indices/index_def.hpp"
#include "engine/lab/lab_setup.hpp"

namespace orv::app {

namespace {

bool is_null(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text == "null";
}

template <class T>
std::optional<std::string> error_of(const base::Result<T>& r) {
    if (r) return std::nullopt;
    return r.error().message;
}

}  // namespace

std::optional<std::string> import_loader_problem(core::Section section, std::string_view text) {
    switch (section) {
        case core::Section::Lab:
            if (is_null(text)) return std::nullopt;
            return error_of(engine::read_lab_setup_text(text));
        case core::Section::Screener:
            if (is_null(text)) return std::nullopt;
            return error_of(read_screen_setup(text));
        case core::Section::Indices: return error_of(engine::indices::read_index_defs(text));
        case core::Section::Watchlists: {
            auto lists = core::read_lists_section(text);
            if (!lists) return lists.error().text();
            for (const core::Row& row : lists->rows)
                if (auto items = read_watchlist_json(row.json); !items)
                    return fmt::format("the list \"{}\": {}", row.name, items.error().message);
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

}  // namespace orv::app
