/*
 * Hides the outcome of the core settings calls: a failed read becomes nullopt, and a write's
 * result is dropped.
 */
#include "app/setting_text.hpp"

#include "core/settings.hpp"

namespace orv::app {

std::optional<std::string> read_setting(core::Workspace& ws, std::string_view key) {
    auto got = core::get_setting(ws, key);
    if (!got) return std::nullopt;
    return *got;
}

void write_setting_quietly(core::Workspace& ws, std::string_view key, std::string_view value) {
    (void)core::put_setting(ws, key, value);
}

}  // namespace orv::app
