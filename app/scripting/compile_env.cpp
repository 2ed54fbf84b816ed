#include "app/scripting/compile_env.hpp"

#include <chrono>

#include "app/scripting/python_held.hpp"
#include "app/scripting/pine_libraries.hpp"
#include "app/scripting/script_files.hpp"

namespace orv::app {

LibraryScanner::~LibraryScanner() { settle(); }

void LibraryScanner::settle() {
    if (running_) {
        current_ = running_->get();
        running_.reset();
    }
}

const PineLibraries& LibraryScanner::poll(const std::filesystem::path& folder) {
    if (running_ && running_->wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        current_ = running_->get();
        running_.reset();
    }
    if (!running_) {
        if (background) running_ = std::async(std::launch::async, [folder] { return read_pine_libraries(folder); });
        else current_ = read_pine_libraries(folder);
    }
    return current_;
}

PineLibraries read_pine_libraries(const std::filesystem::path& folder) {
    PineLibraries out;
    for (PineLibrarySource& lib : list_pine_libraries(folder))
        out.emplace_back(std::move(lib.title), std::move(lib.source));
    return out;
}

pine::CompileEnv base_compile_env(const core::Symbol& s) {
    // The same fields scripts of the other languages see, so a chart's scripts agree on the symbol.
    script::ScriptSymbol info = script_symbol_info(s);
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
    text += s.ticker_id + '\n' + s.type + '\n' + s.timezone + '\n' + s.currency + '\n';
    text += std::to_string(s.mintick) + '\n' + std::to_string(s.min_qty) + '\n';
    for (const auto& [name, source] : env.libraries) text += name + '\n' + sha256_hex(source) + '\n';
    return sha256_hex(text);
}

}  // namespace orv::app
