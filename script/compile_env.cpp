/*
 * Turns a chart symbol into the fields scripts see, carries them into a Pine compile environment
 * and digests that environment into a key. script_symbol_info is where the fields are chosen;
 * base_compile_env only moves them across, so both views of a symbol agree. Take the key after the
 * libraries are set, since their names and sources count in it.
 */
#include "script/compile_env.hpp"

#include "core/export/digest.hpp"
#include "core/symbol_text.hpp"

namespace orv::script {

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

ScriptSymbol script_symbol_info(const core::Symbol& s) {
    ScriptSymbol out;
    out.tickerid = s.id;
    out.ticker = std::string(core::symbol_ticker(s.id));
    out.description = s.description;
    out.currency = s.currency;
    out.type = std::string(script_type_text(s.kind));
    out.timezone = s.timezone;
    // A tick size of zero or less, or NaN, fails the test and becomes 0.01, so scripts get a
    // positive mintick.
    out.mintick = s.tick_size > 0.0 ? s.tick_size : 0.01;
    out.min_qty = s.min_qty;
    return out;
}

pine::CompileEnv base_compile_env(const core::Symbol& s) {
    ScriptSymbol info = script_symbol_info(s);
    pine::CompileEnv env;
    env.symbol.ticker_id = std::move(info.tickerid);
    env.symbol.type = std::move(info.type);
    env.symbol.timezone = std::move(info.timezone);
    env.symbol.currency = std::move(info.currency);
    env.symbol.description = std::move(info.description);
    env.symbol.mintick = info.mintick;
    env.symbol.min_qty = info.min_qty;
    return env;
}

pine::CompileEnv pine_compile_env(const core::Symbol& s, const PineLibraries& libraries) {
    pine::CompileEnv env = base_compile_env(s);
    env.libraries = libraries;
    return env;
}

std::string compile_env_key(const pine::CompileEnv& env) {
    std::string text;
    const auto& s = env.symbol;
    // The line breaks keep neighbouring fields apart: "ab" then "c" must not read like "a" then
    // "bc".
    text += s.ticker_id + '\n' + s.type + '\n' + s.timezone + '\n' + s.currency + '\n';
    text += std::to_string(s.mintick) + '\n' + std::to_string(s.min_qty) + '\n';
    // Each source goes in as its digest, so a changed library changes the key while the text stays
    // short.
    for (const auto& [name, source] : env.libraries) text += name + '\n' + core::sha256_hex(source) + '\n';
    return core::sha256_hex(text);
}

}  // namespace orv::script
