// The broker emulator a strategy's runtime keeps in its symbol context.
#pragma once

#include "engine/broker.hpp"

namespace orv::pine {

struct StrategyBroker {
    engine::Broker broker;
};

}  // namespace orv::pine
