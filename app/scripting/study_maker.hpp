// Study makers for the strategy lab: a script compiled or started again for
// another symbol with extra strategy properties, giving a catalogue entry and
// the factory of its studies.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/scripting/compile_env.hpp"
#include "base/json_value.hpp"
#include "series/study.hpp"

namespace orv::app {

struct MadeStudy {
    std::shared_ptr<const series::BuiltinEntry> entry;
    series::SharedFactory factory;
};
using StudyMaker =
    std::shared_ptr<const std::function<std::expected<MadeStudy, std::string>(const core::Symbol&, const base::json::Value&)>>;

// The two JSON objects merged key by key, `over` winning; anything that is
// not an object counts as empty.
base::json::Value effective_strategy_props(const base::json::Value& base, const base::json::Value& over);
// A JSON object of strategy properties as Pine declaration properties.
pine::DeclProps decl_props_of(const base::json::Value& props);
// The other way: a Pine declaration's properties as a JSON object.
base::json::Value decl_props_json(const pine::DeclProps& props);

// Pine: compiled per call against the libraries given here; request.security
// finds no other symbols' bars.
StudyMaker pine_study_maker(std::string source, std::string name, base::json::Value saved_overrides,
                            PineLibraries libraries);
// Luau, JavaScript, TypeScript (`kind` as script_engine_maker takes it).
StudyMaker inproc_study_maker(std::string source, std::string name, base::json::Value saved_overrides, int kind);

}  // namespace orv::app
