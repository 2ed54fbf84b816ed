/*
 * Builds makers that turn a script's source into a catalogue entry and a study factory, afresh on
 * each call. A maker owns its source, name and saved properties, so it can outlive its creator.
 * Each call lays its extra properties over the saved ones, and hands compile or start errors back
 * as text.
 */
#include "app/scripting/study_maker.hpp"

#include <cstdint>
#include <type_traits>
#include <variant>

#include "pine/natives/security.hpp"
#include "pine/run.hpp"
#include "script/study.hpp"

namespace orv::app {

// The merge is one level deep: {a: 1, b: 2} with {b: 3} gives {a: 1, b: 3}, and a nested object is
// replaced whole.
base::json::Value effective_strategy_props(const base::json::Value& base, const base::json::Value& over) {
    base::json::Value out = base.is_object() ? base : base::json::Value::object();
    if (over.is_object())
        for (const auto& [k, v] : over.as_object()) out.set(k, v);
    return out;
}

base::json::Value decl_props_json(const pine::DeclProps& props) {
    base::json::Value out = base::json::Value::object();
    for (const auto& [key, value] : props.entries)
        std::visit([&, &k = key](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            // An entry without a value keeps its key, with a default-made JSON value.
            if constexpr (std::is_same_v<V, std::monostate>) out.set(k, base::json::Value());
            else out.set(k, base::json::Value(v));
        }, value);
    return out;
}

pine::DeclProps decl_props_of(const base::json::Value& props) {
    pine::DeclProps o;
    if (!props.is_object()) return o;
    for (const auto& [k, v] : props.as_object()) {
        // Whole numbers are tried before doubles so that they stay integers; an unsigned value
        // above INT64_MAX, such as 2^63, falls through to the double test. Values that match no
        // test, such as arrays, are skipped.
        if (v.is_string()) o.set(k, v.as_string());
        else if (v.is_bool()) o.set(k, v.as_bool());
        else if (v.is_signed()) o.set(k, v.as_signed());
        else if (v.is_unsigned() && v.as_unsigned() <= std::uint64_t(INT64_MAX)) o.set(k, std::int64_t(v.as_unsigned()));
        else if (v.is_number()) o.set(k, v.as_double());
    }
    return o;
}

namespace {
using MakerFn = std::function<std::expected<MadeStudy, std::string>(const core::Symbol&, const base::json::Value&)>;
}  // namespace

StudyMaker pine_study_maker(std::string source, std::string name, base::json::Value saved, PineLibraries libraries) {
    return std::make_shared<const MakerFn>(
        [source = std::move(source), name = std::move(name), saved = std::move(saved),
         libraries = std::move(libraries)](const core::Symbol& symbol,
                                           const base::json::Value& extra) -> std::expected<MadeStudy, std::string> {
            // Compiled on each call because the environment depends on the symbol.
            auto out = pine::compile_script(source, name, pine_compile_env(symbol, libraries));
            if (!out) return std::unexpected(pine::pine_error_fmt(out.error()));
            auto program = pine::program_with_strategy_overrides(
                out->script, decl_props_of(effective_strategy_props(saved, extra)));
            auto store = std::make_shared<pine::PublishedBars>();  // nothing fills it in a lab run
            MadeStudy made;
            made.entry = std::shared_ptr<const series::BuiltinEntry>(std::move(out->study));
            // Program and store are captured by value, so the factory works after this call ends,
            // and its runtimes share the one store.
            made.factory = std::make_shared<const std::function<std::unique_ptr<series::Study>(const series::Inputs&)>>(
                [program, store](const series::Inputs& inputs) -> std::unique_ptr<series::Study> {
                    auto rt = pine::pine_runtime_new(program, inputs);
                    rt->ctx.published = store;
                    return rt;
                });
            return made;
        });
}

StudyMaker inproc_study_maker(std::string source, std::string name, base::json::Value saved, int kind) {
    return std::make_shared<const MakerFn>(
        [source = std::move(source), name = std::move(name), saved = std::move(saved),
         maker = script::script_engine_maker(kind)](const core::Symbol& symbol,
                                                    const base::json::Value& extra) -> std::expected<MadeStudy, std::string> {
            auto session = script::inproc_session_start(maker, source, name, script_symbol_of(symbol));
            if (!session) return std::unexpected(session.error().text());
            // A script without strategy options of its own gets none. Otherwise its own come
            // first, then the saved, then the extra ones: 1, 2 and 3 for the same key give 3. This
            // has to happen before the session is moved into the factory.
            if (session->strategy_options)
                session->strategy_options =
                    effective_strategy_props(*session->strategy_options, effective_strategy_props(saved, extra));
            // The entry is taken out first, as the next statement moves the session away.
            MadeStudy made{session->study_entry, nullptr};
            made.factory = script::session_factory(std::move(*session));
            return made;
        });
}

}  // namespace orv::app
