// The live side of the Alpaca source.
#include "data/providers/alpaca/bars.hpp"

namespace orv::data {

Fetched<void> AlpacaSource::stream(const core::Symbol&, core::Timeframe, const StreamSink&) const {
    return std::unexpected(FetchError::failed("Alpaca live updates aren't available in this version."));
}

}  // namespace orv::data
