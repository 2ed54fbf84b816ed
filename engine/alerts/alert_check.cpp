/*
 * Fails with the message of the first number found to be NaN or infinite. A plot without a value
 * passes, and so does a kind of condition not tested here.
 */
#include "engine/alerts/alert_check.hpp"

#include <cmath>

namespace orv::engine {

base::Result<void> check_alert_condition(const Condition& c) {
    if (const auto* p = std::get_if<condition::Price>(&c); p && !std::isfinite(p->value))
        return base::fail(std::string(kEnterPrice));
    if (const auto* l = std::get_if<condition::Line>(&c); l && !(std::isfinite(l->p1) && std::isfinite(l->p2)))
        return base::fail(std::string(kLineNotFinite));
    if (const auto* p = std::get_if<condition::Plot>(&c); p && p->value && !std::isfinite(*p->value))
        return base::fail(std::string(kEnterValue));
    return {};
}

}  // namespace orv::engine
