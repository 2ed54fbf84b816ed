// Sample content that ORVANTIS_STILL stages for still pictures and that waits
// for the active chart's history before it is carried out, once each.
#pragma once

#include <optional>
#include <string>

namespace orv::app {

struct StillStaging {
    std::optional<std::string> prompt;  // "claude:<prompt>": more than 100 bars
    bool replay = false;                // "replay:play": at least 1,201 bars
    bool measure = false;               // "measure": at least 81 bars
    std::optional<std::string> script;  // "script:<path in the scripts folder>": more than 100 bars
    bool drawings = false;              // "drawings": at least 120 bars
};

}  // namespace orv::app
