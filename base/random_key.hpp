// A fresh key for a thing that needs an identity of its own across restarts,
// copies and other workspaces (a chart study, a layout): 64 random bits as
// 16 lower-case hexadecimal digits.
#pragma once

#include <string>

namespace orv::base {

std::string random_key();

}  // namespace orv::base
