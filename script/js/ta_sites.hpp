// Marks each `ta.<name>(` call of a JavaScript source with its own place: the
// call becomes `ta.<name>.call(<place>, ...)`, so the host receives the place
// as `this` and keys the call's indicator state by it. Strings, template
// texts, comments and regular expressions are left as they are, and no line
// moves, so error lines stay the script's.
#pragma once

#include <string>
#include <string_view>

namespace orv::script::js {

std::string mark_ta_call_sites(std::string_view source);

}  // namespace orv::script::js
