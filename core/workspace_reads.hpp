// The workspace's connection for core's own readers and writers (the loading,
// core/settings.cpp), which write only where they were handed the right to
// write. Nothing outside core/ includes this (tests/checks/tree_rules.sh).
#pragma once

#include "core/db.hpp"

namespace orv::core {

struct Workspace;

struct WorkspaceReads {
    static Db& db(Workspace& ws);  // in core/workspace.cpp, beside the workspace's loading
};

}  // namespace orv::core
