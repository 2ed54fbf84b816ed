// The order-quantity step of a Binance spot symbol that reached a chart without one.
#pragma once

#include "data/hub_messages.hpp"

namespace orv::data {

// Asks Binance for the symbol's LOT_SIZE step and sends LotSize when it is
// above zero; every failure is silent.
void lot_size_job(const HubEventSink& sink, const std::string& ticker, std::uint64_t session_id);

// Whether an opened chart needs the job: outside demo mode, a Binance spot id without a step.
bool wants_lot_size(const core::Symbol& symbol, bool demo);

}  // namespace orv::data
