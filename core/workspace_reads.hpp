// The workspace's connection for core's own readers and writers (the
// loading, core/settings.cpp), which write only where they were handed the
// right to write. Nothing outside core/ includes this (tests/checks/tree_rules.sh).
#pragma once

#include "core/workspace.hpp"

namespace orv::core {

struct WorkspaceReads {
    static Db& db(Workspace& ws) { return ws.db_; }
};

}  // namespace orv::core
