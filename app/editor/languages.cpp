/*
 * Answers two lookups: a language number to its table row, bounds-checked, and a path to a number,
 * empty when core finds no language.
 */
#include "app/editor/languages.hpp"

#include "core/scripts_tree.hpp"
#include "script/compile_env.hpp"

namespace orv::app {

const EditorLanguage& editor_language(std::uint8_t lang) {
    return kEditorLanguages[lang < kEditorLanguages.size() ? lang : kLangPine];
}

std::optional<std::uint8_t> editor_lang_of(std::string_view path) {
    // The cast holds only while core's enum numbers the languages in the order of
    // kEditorLanguages.
    if (auto l = core::script_lang_from_path(path)) return static_cast<std::uint8_t>(*l);
    return std::nullopt;
}

}  // namespace orv::app
