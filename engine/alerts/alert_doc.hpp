// The stored forms of an alert rule and of one firing: compact JSON documents
// in the `alerts` and `alert_log` tables.
#pragma once

#include "base/error.hpp"
#include "engine/alerts/alert.hpp"

#include <span>
#include <string>
#include <string_view>

namespace orv::base::json {
class Reader;
class Writer;
}  // namespace orv::base::json

namespace orv::engine {

std::span<const std::string_view> variant_names(AlertOp);
std::span<const std::string_view> variant_names(AlertFreq);
std::span<const std::string_view> variant_names(DeliveryState);
// The most ways a stored firing may name (a document with more does not read).
inline constexpr std::size_t kMaxDeliveries = 8;

std::string alert_json(const Alert& a);
// One document, or why it does not read (callers drop the reason).
base::Result<Alert> read_alert(std::string_view text);

std::string fired_json(const Fired& f);
base::Result<Fired> read_fired(std::string_view text);

}  // namespace orv::engine
