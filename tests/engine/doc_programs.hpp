// The engine's stored documents as the program reads them and writes again
// what it read, for the checks against the format's model.
#pragma once

#include "engine/alerts/alert_doc.hpp"
#include "engine/indices/index_def.hpp"
#include "engine/lab/lab_setup.hpp"
#include "engine/paper/paper_doc.hpp"
#include "tests/support/doc_model.hpp"

#include <string>
#include <vector>

namespace orv::engine::test {

template <class Read, class Write>
::orv::test::doc::ProgramReadWrite read_then_write(Read read, Write write) {
    return [read, write](std::string_view text) -> std::expected<std::string, std::string> {
        auto got = read(text);
        if (!got) return std::unexpected(got.error().message);
        return write(*got);
    };
}

inline std::expected<std::string, std::string> alert_read_write(std::string_view text) {
    return read_then_write(read_alert, alert_json)(text);
}
inline std::expected<std::string, std::string> fired_read_write(std::string_view text) {
    return read_then_write(read_fired, fired_json)(text);
}
inline std::expected<std::string, std::string> lab_read_write(std::string_view text) {
    return read_then_write(read_lab_setup_text, lab_setup_json)(text);
}
inline std::expected<std::string, std::string> index_defs_read_write(std::string_view text) {
    return read_then_write(indices::read_index_defs, [](const std::vector<indices::IndexDef>& d) {
        return indices::index_defs_to_json(d);
    })(text);
}

// As a start loads the accounts and the next save writes them.
inline std::expected<std::string, std::string> paper_loaded_and_saved(std::string_view text) {
    const auto saved = read_paper_saved(text);
    if (!saved) return std::unexpected(saved.error().message);
    if (saved->accounts.empty()) return std::unexpected(std::string("no account in the document"));
    const LoadedPaper loaded = choose_paper_accounts(&saved, nullptr);
    return paper_accounts_json(loaded.active, loaded.others);
}

}  // namespace orv::engine::test
