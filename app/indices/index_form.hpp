// The form of the index editor: what the dialog edits until Create or Save.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/symbol.hpp"
#include "engine/indices/index_def.hpp"

namespace orv::app {

struct IndexForm {
    std::string name;
    std::vector<core::Symbol> members;  // no two with one id
    std::string query;
    std::string last_query;  // the trimmed query last searched for
    std::vector<core::Symbol> results;
    std::optional<std::string> ticker;  // the index edited; none for a new one
    std::uint64_t searches = 0;
    std::uint64_t search_serial = 0;  // the search whose answer is awaited
    std::size_t highlight = 0;
    bool confirm_delete = false;
    bool focused = false;
    engine::indices::Weighting weighting = engine::indices::Weighting::FreeFloat;
    std::string error;  // why the last Create or Save was refused
};

// The index editor as the dialog host holds it.
struct IndexDialogFrame {
    bool existing = false;
    IndexForm form;
};

// A form holding a copy of the definition, or an empty one for a new index.
IndexForm index_editor_form(const engine::indices::IndexDef* def);
// Appends the symbol unless a member with its id is there already.
void add_form_member(IndexForm& form, core::Symbol symbol);
// Create and Save need a name that is not only blanks and at least one member.
bool index_form_complete(const IndexForm& form);

}  // namespace orv::app
