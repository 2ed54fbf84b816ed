// A script study's id, "<language>:<path>", made and read in one place. The
// cases are those on which its old readers disagreed: the chart checked the
// prefix against the path's ending, the alerts took a colon-less id as the
// path and never looked at the prefix, the editor took anything after a
// colon, and the saved-study check knew a prefix list of its own.
#include "core/scripts_tree.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orv::core {
namespace {

TEST(ScriptStudyId, OneReadingForEveryCaller) {
    struct Case {
        std::string_view id;
        std::optional<ScriptStudyId> want;
        const char* before;  // what the old copies made of it
    };
    const Case cases[] = {
        {"pine:x.pine", ScriptStudyId{ScriptLang::Pine, "x.pine"}, "all: Pine x.pine"},
        {"pine:x.luau", std::nullopt, "chart: refused; alert: a Luau study; editor: opened x.luau"},
        {"x.pine", std::nullopt, "alert: Pine x.pine; chart, editor: no script"},
        {"PINE:x.pine", std::nullopt, "alert: Pine x.pine; editor: opened x.pine"},
        {":x.pine", std::nullopt, "alert: Pine x.pine; editor: opened x.pine"},
        {"pine:", std::nullopt, "saved-study check: a script; editor: opened \"\""},
        {"pine:x.PINE", std::nullopt, "editor: opened x.PINE"},
        {"lua:a.lua", std::nullopt, "alert: a Luau study"},
        {"luau:a.lua", ScriptStudyId{ScriptLang::Luau, "a.lua"}, "all: Luau a.lua"},
        {"js:x.ts", std::nullopt, "alert: a TypeScript study; editor: opened x.ts"},
        {"ts:x.ts", ScriptStudyId{ScriptLang::TypeScript, "x.ts"}, "all: TypeScript x.ts"},
        {"py:dir/a:b.py", ScriptStudyId{ScriptLang::Python, "dir/a:b.py"}, "all: Python dir/a:b.py"},
        {"rsi", std::nullopt, "all: a catalogue id"},
        {"", std::nullopt, "all: nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " (before: " + c.before + ")");
        const auto got = parse_script_study_id(c.id);
        EXPECT_EQ(got, c.want);
        // What is read is what is made.
        if (got) {
            EXPECT_EQ(make_script_study_id(got->language, got->path), c.id);
        }
    }
}

TEST(ScriptStudyId, EveryLanguageMakesAnIdItReads) {
    const std::pair<ScriptLang, std::string_view> files[] = {{ScriptLang::Python, "a.py"},
                                                             {ScriptLang::Pine, "sub/a.pine"},
                                                             {ScriptLang::Luau, "a.luau"},
                                                             {ScriptLang::JavaScript, "a.js"},
                                                             {ScriptLang::TypeScript, "a.ts"}};
    for (const auto& [lang, path] : files) {
        const std::string id = make_script_study_id(lang, path);
        EXPECT_EQ(id.substr(0, id.find(':')), script_language_id(lang));
        EXPECT_EQ(parse_script_study_id(id), (ScriptStudyId{lang, std::string(path)})) << id;
    }
}

}  // namespace
}  // namespace orv::core
