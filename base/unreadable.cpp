// Loading a stored document without ever losing it.
#include "base/unreadable.hpp"

#include <fmt/format.h>

#include "base/diag.hpp"

namespace orv::base {

std::string unreadable_log_text(std::string_view key, const Unreadable& u) {
    return fmt::format("{} couldn't be read ({}); its text is kept as {}", key, u.error, set_aside_key(key));
}

void log_unreadable(std::string_view tag, std::string_view key, const Unreadable& u) {
    write_log_line(tag, unreadable_log_text(key, u));
}

}  // namespace orv::base
