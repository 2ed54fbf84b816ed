/*
 * Turns a script's source into a catalogue entry and a study factory, by compiling Pine or by
 * starting a session for the other languages. Both branches record a strategy's declared
 * properties first and lay the overrides over them afterwards, so the factory's studies run with
 * the merged set. The two maker functions wrap that sequence in a closure owning the source and
 * saved properties, and repeat it in full on every call, for whichever symbol is asked for. Errors
 * travel back as text.
 */
#include "script/study_maker.hpp"

#include "engine/props.hpp"
#include "pine/compile.hpp"
#include "pine/natives/security.hpp"
#include "pine/run.hpp"
#include "script/runner.hpp"
#include "script/study.hpp"

#include <cstdint>
#include <type_traits>
#include <variant>

namespace orv::script {

base::json::Value decl_props_json(const pine::DeclProps& props) {
    base::json::Value out = base::json::Value::object();
    for (const auto& [key, value] : props.entries)
        std::visit(
            [&, &k = key](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                // A property with no value is still written, as a JSON null, so its key survives;
                // decl_props_of has no case for null and leaves such a key out on the way back.
                if constexpr (std::is_same_v<V, std::monostate>) out.set(k, base::json::Value());
                else out.set(k, base::json::Value(v));
            },
            value);
    return out;
}

// Anything but an object gives empty properties. Integers are tested before the general number
// case so that 10 stays an integer instead of becoming 10.0. An unsigned value above INT64_MAX,
// such as 9223372036854775808, fails the range check and goes on to the double case, since a cast
// would turn it negative.
pine::DeclProps decl_props_of(const base::json::Value& props) {
    pine::DeclProps o;
    if (!props.is_object()) return o;
    for (const auto& [k, v] : props.as_object()) {
        if (v.is_string()) o.set(k, v.as_string());
        else if (v.is_bool()) o.set(k, v.as_bool());
        else if (v.is_signed()) o.set(k, v.as_signed());
        else if (v.is_unsigned() && v.as_unsigned() <= std::uint64_t(INT64_MAX))
            o.set(k, std::int64_t(v.as_unsigned()));
        else if (v.is_number()) o.set(k, v.as_double());
    }
    return o;
}

std::expected<ScriptStudy, std::string> make_script_study(ScriptLang lang, std::string_view source,
                                                          const std::string& name, const core::Symbol& symbol,
                                                          const PineLibraries& libraries,
                                                          const base::json::Value& overrides,
                                                          std::shared_ptr<pine::PublishedBars> published) {
    ScriptStudy made;
    const bool overridden = overrides.is_object() && !overrides.as_object().empty();
    if (lang == ScriptLang::Pine) {
        auto out = pine::compile_script(source, name, pine_compile_env(symbol, libraries));
        if (!out) return std::unexpected(pine::pine_error_fmt(out.error()));
        // A library has no study to make, so it returns as a success with just the flag set;
        // callers must test `library` before using the null entry and factory.
        if (out->script->decl_kind == pine::kDeclLibrary) {
            made.library = true;
            return made;
        }
        std::shared_ptr<const pine::CompiledScript> program = out->script;
        made.strategy = program->decl_kind == pine::kDeclStrategy;
        if (made.strategy) {
            // Taken before the overrides replace `program`, so `declared` keeps what the source
            // says.
            made.declared = decl_props_json(program->props);
            if (overridden) program = pine::program_with_strategy_overrides(program, decl_props_of(overrides));
        }
        made.entry = std::shared_ptr<const series::BuiltinEntry>(std::move(out->study));
        // The closure takes its own reference to `program`, already overridden, so each study made
        // here runs with the merged properties.
        made.factory = std::make_shared<const std::function<std::unique_ptr<series::Study>(const series::Inputs&)>>(
            [program,
             published = std::move(published)](const series::Inputs& inputs) -> std::unique_ptr<series::Study> {
                auto rt = pine::pine_runtime_new(program, inputs);
                // Runtimes from this factory share one store of published bars.
                rt->ctx.published = published;
                return rt;
            });
        // Moved last, as the closure above had to copy it first.
        made.program = std::move(program);
        return made;
    }
    auto session = inproc_session_start(script_engine_maker(int(lang)), source, name, script_symbol_info(symbol));
    if (!session) return std::unexpected(session.error().text());
    if (session->strategy_options) {
        // The presence of options is what marks a session as a strategy. The merged set goes back
        // into the session before the factory takes it, because studies are started from that
        // session.
        made.strategy = true;
        made.declared = *session->strategy_options;
        session->strategy_options = engine::effective_strategy_props(made.declared, overrides);
    }
    // Must be read before the next line moves the session away.
    made.entry = session->study_entry;
    made.factory = session_factory(std::move(*session));
    return made;
}

namespace {
using MakerFn = std::function<std::expected<MadeStudy, std::string>(const core::Symbol&, const base::json::Value&)>;

// Keeps just the entry and factory. The library test has to come before they are used, since a
// library arrives here as a success with both null.
std::expected<MadeStudy, std::string> made_for_lab(std::expected<ScriptStudy, std::string> made) {
    if (!made) return std::unexpected(std::move(made.error()));
    if (made->library) return std::unexpected(std::string(kLibraryRefused));
    return MadeStudy{std::move(made->entry), std::move(made->factory)};
}

}  // namespace

// The fallback store is made once per maker, not per call, so runs from one maker share it.
// Properties stack from the bottom as declared, saved, then `extra`: the last two are merged here,
// and make_script_study lays the result over the declared ones.
StudyMaker pine_study_maker(std::string source, std::string name, base::json::Value saved, PineLibraries libraries,
                            std::shared_ptr<pine::PublishedBars> published) {
    if (!published) published = std::make_shared<pine::PublishedBars>();
    return std::make_shared<const MakerFn>(
        [source = std::move(source), name = std::move(name), saved = std::move(saved), libraries = std::move(libraries),
         published = std::move(published)](const core::Symbol& symbol, const base::json::Value& extra) {
            // A lab run reads the other symbols' bars the chart's scripts loaded,
            // so it sees what the tester sees.
            return made_for_lab(make_script_study(ScriptLang::Pine, source, name, symbol, libraries,
                                                  engine::effective_strategy_props(saved, extra), published));
        });
}

// `kind` is cast to ScriptLang here and back to int for script_engine_maker, so it must be one of
// the non-Pine values; Pine's would take the compile branch. Libraries and published bars are read
// in that branch alone, hence the empty arguments.
StudyMaker inproc_study_maker(std::string source, std::string name, base::json::Value saved, int kind) {
    return std::make_shared<const MakerFn>([source = std::move(source), name = std::move(name),
                                            saved = std::move(saved),
                                            kind](const core::Symbol& symbol, const base::json::Value& extra) {
        return made_for_lab(make_script_study(ScriptLang(kind), source, name, symbol, {},
                                              engine::effective_strategy_props(saved, extra), nullptr));
    });
}

}  // namespace orv::script
