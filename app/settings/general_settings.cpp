/*
 * Holds the General page's logic apart from its drawing: measuring and wording the cache size,
 * storing choices, finding the folder in use, shortening paths and deleting logo files. The store
 * functions return the workspace's answer so that the page can report a refusal. For folders, the
 * stored text and the in-memory overrides must agree: store_folder_choice writes the first and
 * then the second, and current_folder reads the second and falls back to default_folder.
 */
#include "app/settings/general_settings.hpp"

#include "app/format.hpp"
#include "base/diag.hpp"
#include "base/regular_file.hpp"
#include "base/text.hpp"
#include "core/scripts_tree.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace orv::app {

namespace {

// Stored settings are text: a path that is not valid UTF-8 keeps its ASCII bytes.
std::string setting_text(const std::filesystem::path& p) {
    // Bytes from 0x80 up are replaced one by one, so the length stays the same: "caf" followed by
    // a lone 0xE9 byte is stored as "caf?". Valid UTF-8 passes through untouched.
    std::string s = p.string();
    if (!base::is_valid_utf8(s))
        for (char& c : s)
            if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return s;
}

}  // namespace

std::uint64_t price_cache_bytes(const std::filesystem::path& cache_folder) {
    std::uint64_t total = 0;
    // Looked at from the workspace folder: a link in place of cache/ or a file is not counted.
    for (std::string_view name : {"bars.db", "bars.db-wal", "bars.db-shm"})
        if (auto there = base::look_at_own_file(cache_folder.parent_path(), cache_folder / name);
            there && there->kind == base::OwnEntry::Kind::File && there->own)
            total += there->size;
    return total;
}

std::string price_cache_text(std::uint64_t bytes, bool clearing) {
    if (clearing) return std::string(kClearingCache);
    // Whole megabytes, a half going to the even neighbour.
    const std::uint64_t whole = bytes / 1'000'000, rest = bytes % 1'000'000;
    // 2,500,000 bytes give 2 (a half, and 2 is even), 3,500,000 give 4, and 2,500,001 give 3
    // because the rest is above a half.
    const std::uint64_t mb = rest > 500'000 || (rest == 500'000 && whole % 2 == 1) ? whole + 1 : whole;
    return fmt::format("{} MB of prices on this computer", mb);
}

std::string number_style_setting() {
    auto word = [](MarketGroup g) { return display_flag(g) ? "indian" : "intl"; };
    // Doubled braces are fmt's way to print one. The inserted words come from a fixed pair, so
    // they need no JSON escaping. An example result is
    // {"crypto":"intl","india":"indian","us":"intl"}.
    return fmt::format(R"({{"crypto":"{}","india":"{}","us":"{}"}})", word(MarketGroup::Crypto),
                       word(MarketGroup::India), word(MarketGroup::Ordinary));
}

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
    // Works on the text of the path alone: the disk isn't asked and links aren't followed.
    // "/a/./b/" normalises to "/a/b/", whose last component is empty, so its parent "/a/b" is
    // compared. A root has no such parent to step to and is left as it is.
    auto norm = [](std::filesystem::path p) {
        p = p.lexically_normal();
        if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
        return p;
    };
    return norm(a) == norm(b);
}

std::filesystem::path default_folder(const std::filesystem::path& workspace, FolderKind kind) {
    if (kind == FolderKind::Scripts) return core::scripts_folder_path(workspace, std::nullopt);
    return workspace / "snapshots";
}

std::string_view folder_setting_key(FolderKind kind) {
    return kind == FolderKind::Scripts ? core::kScriptsFolderSetting : core::setting_key::snapshots_folder;
}

core::StorageResult<void> store_folder_choice(core::StoreWrite can_write, core::Workspace& ws,
                                              core::FolderOverrides& overrides, FolderKind kind,
                                              std::optional<std::filesystem::path> folder) {
    // Picking the default folder by hand counts as having no override. The path is then worked out
    // from the workspace each time and isn't fixed in the settings.
    if (folder && same_folder(*folder, default_folder(ws.dir, kind))) folder.reset();
    // The write comes first and a refusal returns before `overrides` is touched. The move into
    // `overrides` has to stay after it, since the text to store is made from `folder`.
    if (auto w =
            core::put_setting(can_write, ws, folder_setting_key(kind), folder ? setting_text(*folder) : std::string());
        !w)
        return w;
    (kind == FolderKind::Scripts ? overrides.scripts : overrides.snapshots) = std::move(folder);
    return {};
}

core::StorageResult<void> store_symbol_logos(core::StoreWrite can_write, core::Workspace& ws, bool enabled) {
    return core::put_setting(can_write, ws, core::setting_key::symbol_logos, enabled ? "on" : "off");
}

core::StorageResult<void> store_number_styles(core::StoreWrite can_write, core::Workspace& ws) {
    return core::put_setting(can_write, ws, core::setting_key::number_style, number_style_setting());
}

void load_stored_number_styles(core::StoreWrite can_write, core::Workspace& ws) {
    const auto stored = core::read_setting(ws, core::setting_key::number_style);
    // A missing or empty setting is an ordinary state with nothing to keep. The outcome of keeping
    // a bad text is ignored, so a failure there doesn't stop the styles from loading.
    if (stored && !stored->empty())
        if (auto why = number_styles_problem(*stored))
            (void)core::keep_unreadable_setting(can_write, ws, "settings", core::setting_key::number_style,
                                                {*stored, *why});
    load_number_styles(stored ? std::string_view(*stored) : std::string_view());
}

core::StorageResult<void> store_interface_font(core::StoreWrite can_write, core::Workspace& ws, std::string_view font) {
    // The font is changed in a copy, so this function doesn't alter the workspace's settings ahead
    // of the save.
    core::AppSettings settings = ws.app_settings;
    settings.font = std::string(font);
    return core::save_app_settings(can_write, ws, settings);
}

std::filesystem::path current_folder(const std::filesystem::path& workspace, const core::FolderOverrides& overrides,
                                     FolderKind kind) {
    const auto& o = kind == FolderKind::Scripts ? overrides.scripts : overrides.snapshots;
    return o ? *o : default_folder(workspace, kind);
}

std::string shorten_middle(std::string_view text, float max_width,
                           const std::function<float(std::string_view)>& width) {
    if (width(text) <= max_width) return std::string(text);
    // Characters, not bytes: a cut never splits one.
    std::vector<std::size_t> starts;
    // UTF-8 continuation bytes have the top bits 10 and are skipped, so `starts` holds the first
    // byte of each code point. For "é", bytes C3 A9, just the position of C3 is kept.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    const std::size_t count = starts.size();
    // Builds the text with n characters kept. With n = 7, "abcdefghij" keeps 2 in front and 5
    // behind, giving "ab…fghij". n must not exceed `count`, or `count - tail` could wrap around.
    auto candidate = [&](std::size_t n) {
        const std::size_t head = n / 3, tail = n - head;
        const std::size_t head_end = head < count ? starts[head] : text.size();
        const std::size_t tail_start = tail == 0 ? text.size() : starts[count - tail];
        return std::string(text.substr(0, head_end)) + "\u2026" + std::string(text.substr(tail_start));
    };
    std::size_t lo = 0, hi = count;  // the largest n that fits
    while (lo < hi) {
        // Rounding up matters: with lo 3 and hi 4, rounding down would give 3 again and `lo = mid`
        // would loop forever. The search takes it that more characters are never narrower. If not
        // even the bare ellipsis fits, it is still returned.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (width(candidate(mid)) <= max_width) lo = mid;
        else hi = mid - 1;
    }
    return candidate(lo);
}

void clear_saved_logo_files(const std::filesystem::path& folder) {
    // The folder is the program's own in the workspace, listed from it: never one a link stands for.
    auto listed = base::list_own_folder(folder.parent_path(), folder);
    if (!listed) {
        // A missing folder means no logo was saved, so it isn't logged.
        if (listed.error().kind != base::FileReadError::Kind::Missing)
            base::write_log_line("LOGOS", fmt::format("couldn't clear the saved logos: {}", listed.error().text));
        return;
    }
    for (const base::OwnEntry& e : *listed) {
        if (e.kind == base::OwnEntry::Kind::Folder) continue;
        // A file that can't be removed is logged and the loop goes on to the next one.
        if (auto removed = base::remove_own_file(folder.parent_path(), folder / e.name); !removed)
            base::write_log_line("LOGOS", fmt::format("couldn't remove {}: {}", e.name, removed.error()));
    }
}

}  // namespace orv::app
