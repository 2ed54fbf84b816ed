// The user's favourites (intervals, indicators, indicator templates) and the
// saved defaults of a study: written through the workspace at once; a failure
// leaves the stored state as it was and is the caller's to tell.
#pragma once

#include "core/db.hpp"
#include "core/timeframe.hpp"
#include "core/store_write.hpp"

#include <string_view>
#include <vector>

namespace orv::core {
struct Workspace;
}

namespace orv::series {
struct Inputs;
}

namespace orv::app {

struct StudyLook;

[[nodiscard]] core::StorageResult<void> toggle_favorite(core::StoreWrite can_write, core::Workspace& ws,
                                                        std::string_view kind, std::string_view key);

// The favourite intervals that parse, shortest first with months last in their
// stored order; the six defaults when none are stored.
std::vector<core::Timeframe> favorite_intervals(const core::Workspace& ws);
// Stars or unstars an interval in the favourites (the defaults stand in when none are stored).
[[nodiscard]] core::StorageResult<void> toggle_favorite_interval(core::StoreWrite can_write, core::Workspace& ws,
                                                                 core::Timeframe tf);

// Stores the inputs and look as the defaults of every new study of that id.
[[nodiscard]] core::StorageResult<void> save_study_defaults(core::StoreWrite can_write, core::Workspace& ws,
                                                            std::string_view study_id, const series::Inputs& inputs,
                                                            const StudyLook& look);

}  // namespace orv::app
