#include "platform/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace orv::platform {

namespace {

// XDG says relative values are invalid and must be ignored.
std::filesystem::path xdg(const char* var, const char* fallback) {
    if (const char* v = std::getenv(var); v && *v == '/') return v;
    return home_folder() / fallback;
}

}  // namespace

std::filesystem::path home_folder() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

std::filesystem::path user_data_folder() { return xdg("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path user_config_folder() { return xdg("XDG_CONFIG_HOME", ".config"); }

}  // namespace orv::platform
