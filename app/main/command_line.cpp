/*
 * Turns the argument list into one variant value, builds the texts that can be printed, and picks
 * the workspace folder. Nothing here prints or exits: main writes a PrintText, reports an
 * UnknownOption, or carries on with StartOptions. It then passes those options to
 * choose_workspace_folder, which turns to demo_folder_for for a demo run without --data-dir, and
 * checks the result with is_earlier_product_workspace before the folder is made. No state is kept
 * between calls.
 */
#include "app/main/command_line.hpp"

#include "base/diag.hpp"
#include "base/regular_file.hpp"
#include "base/text.hpp"

#include <fmt/format.h>

namespace orv::app {

// One pass from left to right, where the first argument that prints or is unknown decides the
// result. So "--demo --version --bogus" prints the version, while "--bogus --version" reports
// --bogus.
CommandLine parse_command_line(std::span<const std::string> args, bool demo_env) {
    // Recognised in first place only; further on it ends as an unknown option. main tests for it
    // before parsing, since its std::get<StartOptions> would throw on a FirewallMode.
    if (!args.empty() && args[0] == "--allow-firewall") return FirewallMode{};
    StartOptions options;
    // The environment can switch the demo on, and no option switches it off again.
    options.demo = demo_env;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A later --data-dir replaces an earlier one, and one with no value after it clears what
        // was set. In "--data-dir --demo" the folder is named "--demo" and the demo stays as it
        // was, because ++i skips the value.
        if (a == "--data-dir") {
            // The value is taken verbatim, even when it looks like an option.
            if (i + 1 < args.size()) options.data_dir = args[++i];
            else options.data_dir.reset();
        } else if (a == "--demo") {
            options.demo = true;
        } else if (a == "--daemon") {
            options.daemon = true;
        } else if (a == "--licenses") {
            return PrintText{licence_text()};
        } else if (a == "-V" || a == "--version") {
            return PrintText{version_line()};
        } else if (a == "-h" || a == "--help") {
            return PrintText{usage_text()};
        } else {
            return UnknownOption{a};
        }
    }
    return options;
}

std::string usage_text() {
    return "orvantis \u2014 charts, indicators, scripts, strategy tests and alerts for financial markets\n"
           "\n"
           "USAGE:\n"
           "    orvantis [OPTIONS]\n"
           "\n"
           "OPTIONS:\n"
           "    --data-dir <PATH>   Use a different workspace folder\n"
           "    --demo              Made-up prices, no network: for trying things out\n"
           "                        (in its own workspace unless --data-dir is given)\n"
           "    --daemon            Watch alerts with no window (started by Orvantis\n"
           "                        when it closes, or at login)\n"
           "    --licenses          Print the licenses of the libraries, fonts and icons it includes\n"
           "    -V, --version       Print version\n"
           "    -h, --help          Print this help\n";
}

std::string version_line() { return fmt::format("orvantis {}\n", base::kVersion); }

namespace {

constexpr const char* kMitText =
    "Permission is hereby granted, free of charge, to any person obtaining a copy of this software and\n"
    "associated documentation files (the \"Software\"), to deal in the Software without restriction,\n"
    "including without limitation the rights to use, copy, modify, merge, publish, distribute,\n"
    "sublicense, and/or sell copies of the Software, and to permit persons to whom the Software is\n"
    "furnished to do so, subject to the following conditions:\n"
    "\n"
    "The above copyright notice and this permission notice shall be included in all copies or\n"
    "substantial portions of the Software.\n"
    "\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT\n"
    "NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND\n"
    "NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES\n"
    "OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN\n"
    "CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.\n";

constexpr const char* kOflText =
    "This Font Software is licensed under the SIL Open Font License, Version 1.1. It may be used,\n"
    "studied, modified and redistributed freely as long as it is not sold by itself. The fonts,\n"
    "including any derivative works, can be bundled, embedded, redistributed and/or sold with any\n"
    "software provided that any reserved names are not used by derivative works. The fonts and\n"
    "derivatives, however, cannot be released under any other type of license. The full license text\n"
    "is available with a FAQ at https://openfontlicense.org\n";

// One licence section; the pointers refer to string literals, so nothing is owned or freed.
struct Work {
    const char* title;
    const char* licence;
    const char* text;
};

}  // namespace

std::string licence_text() {
    const Work works[] = {
        {"Dear ImGui (c) Omar Cornut", "MIT License", kMitText},
        {"GLFW (c) Marcus Geelnard, Camilla L\u00f6wy", "zlib License",
         "This software is provided 'as-is', without any express or implied warranty. Permission is granted\n"
         "to anyone to use it for any purpose, including commercial applications, and to alter it and\n"
         "redistribute it freely, subject to the usual zlib notice requirements.\n"},
        {"Phosphor Icons (c) Phosphor Icons", "MIT License", kMitText},
        {"Inter, Geist, Onest, Plus Jakarta Sans, DM Sans, Figtree, Outfit, IBM Plex Sans, JetBrains Mono",
         "SIL Open Font License 1.1", kOflText},
        {"QuickJS-ng (c) Fabrice Bellard, Charlie Gordon and the QuickJS-ng contributors", "MIT License", kMitText},
        {"{fmt} (c) Victor Zverovich", "MIT License", kMitText},
        {"JSON for Modern C++ (c) Niels Lohmann", "MIT License", kMitText},
        {"date (c) Howard Hinnant", "MIT License", kMitText},
        {"SQLite", "Public Domain", "The authors disclaim copyright to this source code.\n"},
    };
    std::string out;
    const std::string heading = "Licenses of the works included in Orvantis";
    // The underline is as long as the heading in bytes, which matches its 42 columns while the
    // heading stays plain ASCII.
    out += heading + "\n" + std::string(heading.size(), '=') + "\n\n";
    out +=
        "Orvantis itself is distributed under its own license terms; the works it includes keep theirs, "
        "as follows.\n\n";
    for (const auto& w : works) {
        out.append(72, '-').append("\n");
        // Titles go in as arguments, not as part of the format string, so the braces in "{fmt}"
        // print as they are. The text's own newline plus the one added here leaves a blank line
        // before the next rule.
        out += fmt::format("{} \u2014 {}\n\n{}\n", w.title, w.licence, w.text);
    }
    out.append(72, '-').append("\n");
    out += "Packages:\n";
    // Each row is name, version, licence, read by position below: the zlib row prints as "  zlib
    // 1.2 (Zlib)".
    const char* packages[][3] = {
        {"Dear ImGui", "1.90.1", "MIT"},
        {"GLFW", "3", "Zlib"},
        {"FreeType", "2", "FTL"},
        {"Phosphor Icons", "2", "MIT"},
        {"QuickJS-ng", "0.x", "MIT"},
        {"fmt", "9", "MIT"},
        {"nlohmann-json", "3", "MIT"},
        {"date", "3", "MIT"},
        {"SQLite", "3", "blessing"},
        {"libcurl", "7", "curl"},
        {"OpenSSL", "3", "Apache-2.0"},
        {"Boost", "1", "BSL-1.0"},
        {"RE2", "2022", "BSD-3-Clause"},
        {"libzip", "1", "BSD-3-Clause"},
        {"libsodium", "1", "ISC"},
        {"oneTBB", "2021", "Apache-2.0"},
        {"ICU", "72", "Unicode-DFS-2016"},
        {"Lua", "5.1", "MIT"},
        {"libpng", "1.6", "libpng-2.0"},
        {"zlib", "1.2", "Zlib"},
        {"libnotify", "0.8", "LGPL-2.1-or-later"},
        {"libsecret", "0.20", "LGPL-2.1-or-later"},
        {"Brotli", "1", "MIT"},
    };
    for (const auto& p : packages) out += fmt::format("  {} {} ({})\n", p[0], p[1], p[2]);
    return out;
}

std::filesystem::path demo_folder_for(const std::filesystem::path& default_folder) {
    namespace fs = std::filesystem;
    // Trailing slashes go first because filename() of "/home/u/data/" is empty. The size check
    // keeps a lone "/" from becoming an empty path.
    std::string text = default_folder.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    fs::path folder(text);
    fs::path name = folder.filename();
    std::string last = name.string();
    bool has_last = !last.empty() && last != "/" && last != "." && last != "..";
    // With no real last name to extend, the demo folder goes inside: "/" gives "/orvantis-demo".
    // Adding the suffix to ".." would name an unrelated folder, "..-demo".
    if (!has_last) return folder / "orvantis-demo";
    // A name that isn't valid UTF-8 is replaced whole, so the demo folder's own last part is
    // always valid; the parent is kept as it is.
    if (!base::is_valid_utf8(last)) last = "orvantis";
    return folder.parent_path() / (last + "-demo");
}

// An explicit --data-dir wins over the demo's folder, but options.demo stays set, so a demo can
// run in a folder the user named.
std::filesystem::path choose_workspace_folder(const StartOptions& options,
                                              const std::filesystem::path& default_folder) {
    if (options.data_dir) return std::filesystem::path(*options.data_dir);
    if (options.demo) return demo_folder_for(default_folder);
    return default_folder;
}

// Either entry is enough. main ends the start when this is true, before it makes the folder or
// turns over its log.
bool is_earlier_product_workspace(const std::filesystem::path& folder) {
    // Looked at from the workspace folder, no link on the way followed.
    auto exists = [&folder](const std::filesystem::path& p) {
        // An entry of any kind counts, not just a regular file; a look that fails counts as
        // absent.
        auto there = base::look_at_own_file(folder, p);
        return there && there->kind != base::OwnEntry::Kind::Missing;
    };
    return exists(folder / "emberlane.db") || exists(folder / "import" / "pending.emberlane");
}

}  // namespace orv::app
