// The command line: options, the texts printed for them, and the choice of
// the workspace folder.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace orv::app {

struct StartOptions {
    bool demo = false;
    bool daemon = false;
    std::optional<std::string> data_dir;  // the value of the last --data-dir
};
// A text for standard output, then exit status 0.
struct PrintText {
    std::string text;
};
// "orvantis: unknown option <arg> (try --help)", then exit status 2.
struct UnknownOption {
    std::string arg;
};
// --allow-firewall as the very first argument.
struct FirewallMode {};

using CommandLine = std::variant<StartOptions, PrintText, UnknownOption, FirewallMode>;

// `args` excludes the program's own name; `demo_env` is the presence of ORVANTIS_DEMO.
CommandLine parse_command_line(std::span<const std::string> args, bool demo_env);

std::string usage_text();
std::string version_line();
std::string licence_text();

// The demo workspace beside the default one: ".../data" gives ".../data-demo".
std::filesystem::path demo_folder_for(const std::filesystem::path& default_folder);
std::filesystem::path choose_workspace_folder(const StartOptions& options, const std::filesystem::path& default_folder);
// A folder holding the earlier product's workspace files.
bool is_earlier_product_workspace(const std::filesystem::path& folder);

}  // namespace orv::app
