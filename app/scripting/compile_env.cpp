#include "app/scripting/compile_env.hpp"

#include <chrono>
#include <fstream>
#include <iterator>

#include "app/scripting/python_held.hpp"
#include "app/scripting/scripts_folder.hpp"
#include "data/symbol_dir.hpp"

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
    for (const auto& rel : walk_scripts_folder(folder).files) {
        if (!rel.ends_with(".pine")) continue;
        std::ifstream in(folder / rel, std::ios::binary);
        if (!in) continue;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("library(") == std::string::npos) continue;
        out.emplace_back(rel.substr(0, rel.size() - 5), std::move(text));
    }
    return out;
}

script::ScriptSymbol script_symbol_of(const core::Symbol& s) {
    script::ScriptSymbol out;
    out.tickerid = s.id;
    const auto colon = s.id.find(':');
    out.ticker = colon == std::string::npos ? s.id : s.id.substr(colon + 1);
    out.description = s.description;
    out.currency = s.currency;
    out.type = std::string(data::asset_class_text(s.kind));
    out.timezone = s.timezone;
    out.mintick = s.tick_size;
    out.min_qty = s.min_qty;
    return out;
}

pine::CompileEnv pine_compile_env(const core::Symbol& s, const PineLibraries& libraries) {
    pine::CompileEnv env;
    env.symbol.ticker_id = s.id;
    env.symbol.type = std::string(data::asset_class_text(s.kind));
    env.symbol.timezone = s.timezone;
    env.symbol.currency = s.currency;
    env.symbol.description = s.description;
    env.symbol.mintick = s.tick_size;
    env.symbol.min_qty = s.min_qty;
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
