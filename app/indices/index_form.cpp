// The index editor's form.
#include "app/indices/index_form.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace orv::app {

IndexForm index_editor_form(const engine::indices::IndexDef* def) {
    IndexForm f;
    // A new index keeps each default, with no ticker and free-float weighting.
    if (!def) return f;
    f.name = def->name;
    f.members = def->members;
    f.weighting = def->weighting;
    f.ticker = def->ticker;
    return f;
}

void add_form_member(IndexForm& form, core::Symbol symbol) {
    // Only ids are compared, so a symbol with the same id but another description is still
    // dropped.
    if (std::any_of(form.members.begin(), form.members.end(), [&](const core::Symbol& m) { return m.id == symbol.id; }))
        return;
    form.members.push_back(std::move(symbol));
}

// A name of "   " trims to nothing and counts as missing.
bool index_form_complete(const IndexForm& form) { return !base::trim(form.name).empty() && !form.members.empty(); }

}  // namespace orv::app
