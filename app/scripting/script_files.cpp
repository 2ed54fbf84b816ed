#include "app/scripting/script_files.hpp"

#include "base/text.hpp"
#include "base/text_case.hpp"
#include "core/symbol_text.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace orv::app {

std::optional<ScriptLang> script_lang_from_path(std::string_view n) {
    if (n.size() < 3) return std::nullopt;
    if (n.ends_with(".py")) return ScriptLang::Python;
    if (n.ends_with(".pine")) return ScriptLang::Pine;
    if (n.ends_with(".luau") || n.ends_with(".lua")) return ScriptLang::Luau;
    if (n.ends_with(".js")) return ScriptLang::JavaScript;
    if (n.ends_with(".ts")) return ScriptLang::TypeScript;
    return std::nullopt;
}

ScriptsTree list_scripts_tree(const std::filesystem::path& folder) {
    ScriptsTree tree = walk_scripts_folder(folder);
    std::stable_sort(tree.files.begin(), tree.files.end(), base::cmp_ignore_case);
    std::stable_sort(tree.folders.begin(), tree.folders.end(), base::cmp_ignore_case);
    return tree;
}

std::optional<std::string> free_script_path(const std::filesystem::path& folder, std::string_view sub,
                                            std::string_view name) {
    const std::string candidate = sub.empty() ? std::string(name) : std::string(sub) + "/" + std::string(name);
    // Anything that cannot be examined counts as free; creating it reports a real failure.
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(folder / candidate, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) return candidate;
    return std::nullopt;
}

std::string_view script_type_text(core::AssetClass kind) {
    switch (kind) {
        case core::AssetClass::Crypto: return "crypto";
        case core::AssetClass::Stock: return "stock";
        case core::AssetClass::Fund: return "fund";
        case core::AssetClass::Index: return "index";
        case core::AssetClass::Forex: return "forex";
        case core::AssetClass::Futures:
        case core::AssetClass::Commodity: return "futures";
    }
    return "";
}

script::ScriptSymbol script_symbol_info(const core::Symbol& s) {
    script::ScriptSymbol out;
    out.tickerid = s.id;
    out.ticker = std::string(core::symbol_ticker(s.id));
    out.description = s.description;
    out.currency = s.currency;
    out.type = std::string(script_type_text(s.kind));
    out.timezone = s.timezone;
    out.mintick = s.tick_size > 0.0 ? s.tick_size : 0.01;
    out.min_qty = s.min_qty;
    return out;
}

}  // namespace orv::app
