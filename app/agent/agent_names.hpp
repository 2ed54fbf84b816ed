// The agent layer's records by their short names inside the panel's files.
// AgentKind and ModelChoice stay qualified: the interface has its own.
#pragma once

#include "agent/agent_state.hpp"
#include "agent/probes.hpp"

namespace orv::app {

using agent::AgentState;
using agent::AskState;
using agent::Chat;
using agent::ChatBook;
using agent::ChatItem;
using agent::ChatMode;
using agent::Composer;
using agent::SignInAnswer;
using agent::SignInStatus;
using agent::Usage;
using agent::Window;
namespace item = agent::item;

}  // namespace orv::app
