// A script's source made into a study for one symbol: the one sequence that
// scripts on charts and the strategy lab's study makers (the script made again
// for another symbol with extra strategy properties) both go through.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/json_value.hpp"
#include "core/scripts_tree.hpp"
#include "script/compile_env.hpp"
#include "script/session_start.hpp"
#include "series/study.hpp"

namespace orv::pine {
struct PublishedBars;
}

namespace orv::script {

using core::ScriptLang;

// Why a Pine library is not made into a study of its own.
inline constexpr std::string_view kLibraryRefused = "This is a library: import it from another script.";

struct ScriptStudy {
    std::shared_ptr<const series::BuiltinEntry> entry;
    series::SharedFactory factory;
    std::shared_ptr<const pine::CompiledScript> program;  // Pine only
    bool strategy = false;
    bool library = false;        // a Pine library: nothing else is filled
    base::json::Value declared;  // a strategy's properties as written, before the overrides
};

// Compiles (Pine, against `libraries`) or starts (Luau, JavaScript,
// TypeScript) the script for `symbol`; a strategy's declared properties get
// `overrides` laid over them. Pine runtimes read other symbols' bars from
// `published`. The error is the text the user reads.
std::expected<ScriptStudy, std::string> make_script_study(ScriptLang lang, std::string_view source,
                                                          const std::string& name, const core::Symbol& symbol,
                                                          const PineLibraries& libraries,
                                                          const base::json::Value& overrides,
                                                          std::shared_ptr<pine::PublishedBars> published);

// make_script_study on a thread of its own: a compile may take seconds.
class PineStart : public StartJob<std::expected<ScriptStudy, std::string>> {
public:
    using StartJob::StartJob;
};

struct MadeStudy {
    std::shared_ptr<const series::BuiltinEntry> entry;
    series::SharedFactory factory;
};
using StudyMaker = std::shared_ptr<
    const std::function<std::expected<MadeStudy, std::string>(const core::Symbol&, const base::json::Value&)>>;

// A JSON object of strategy properties as Pine declaration properties.
pine::DeclProps decl_props_of(const base::json::Value& props);
// The other way: a Pine declaration's properties as a JSON object.
base::json::Value decl_props_json(const pine::DeclProps& props);

// Pine: compiled per call against the libraries given here; request.security
// reads other symbols' bars from `published`, the store the chart's scripts
// fill (none when it is null).
StudyMaker pine_study_maker(std::string source, std::string name, base::json::Value saved_overrides,
                            PineLibraries libraries, std::shared_ptr<pine::PublishedBars> published = {});
// Luau, JavaScript, TypeScript (`kind` as script_engine_maker takes it).
StudyMaker inproc_study_maker(std::string source, std::string name, base::json::Value saved_overrides, int kind);

}  // namespace orv::script
