// A clearing of the price cache under way: its worker holds the sender and
// sends one sentence if the clearing failed.
#pragma once

#include "base/channel.hpp"

#include <string>

namespace orv::app {

struct CacheClearing {
    base::Receiver<std::string> failure;
};

}  // namespace orv::app
