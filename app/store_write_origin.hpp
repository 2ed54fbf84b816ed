// Where the right to write the workspace is made: the frame, which hands it
// to its steps for their apply phases; the window's start and exit; the
// background process. tests/checks/tree_rules.sh holds the files that
// include this to those (and the tests).
#pragma once

#include "core/store_write.hpp"

namespace orv::app {

struct StoreWriteOrigin {
    static core::StoreWrite grant() { return {}; }
};

}  // namespace orv::app
