// The keys of a list picked from a search field (the symbol search, the
// indicator picker): Enter, Tab and the arrows, taken out of the frame before
// the field is drawn, so the field never loses the keyboard to Enter and the
// toolkit's focus moves never carry it to another control.
#pragma once

#include <string_view>

namespace orv::app {

struct ListKeys {
    bool enter = false, shift_enter = false, tab = false, shift_tab = false, up = false, down = false;
};

// This frame's list keys; `owner` names the list that takes them.
ListKeys take_list_keys(std::string_view owner);

}  // namespace orv::app
