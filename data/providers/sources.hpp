// Where the source factory plugs in the stock, forex and broker sources.
#pragma once

#include "data/credentials.hpp"
#include "data/source.hpp"

#include <string_view>

namespace orv::data {

// The source of a Yahoo, Alpaca, IBKR, Upstox or OANDA symbol outside demo
// mode, by exchange code; null for exchanges these providers don't serve.
SourcePtr stock_provider_source(std::string_view exchange, const ProviderCredentials& creds);

}  // namespace orv::data
