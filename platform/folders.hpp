// Per-user folders (the XDG base directories on Linux).
#pragma once

#include <filesystem>

namespace orv::platform {

// $HOME, or the password database's home when HOME is unset.
std::filesystem::path home_folder();
// $XDG_DATA_HOME, else ~/.local/share: where per-user application data lives.
std::filesystem::path user_data_folder();
// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path user_config_folder();

}  // namespace orv::platform
