// The engine's stored documents held to a model of their format written from
// its field tables (tests/support/doc_tables.hpp): an alert, a firing of the
// alert log, the paper accounts as a start loads them, the lab setup and the
// custom indices, each generated, written, and damaged in its bytes and its
// members, must be refused in words or read as the model reads them.
#include "engine/alerts/alert_doc.hpp"
#include "engine/indices/index_def.hpp"
#include "engine/lab/lab_setup.hpp"
#include "engine/paper/paper_doc.hpp"
#include "tests/support/doc_tables.hpp"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <string>

namespace orv::engine {
namespace {

namespace doc = ::orv::test::doc;

template <class Read, class Write>
doc::ProgramReadWrite program(Read read, Write write) {
    return [read, write](std::string_view text) -> std::expected<std::string, std::string> {
        auto got = read(text);
        if (!got) return std::unexpected(got.error().message);
        return write(*got);
    };
}

const doc::ProgramReadWrite kAlert = program(read_alert, alert_json);
const doc::ProgramReadWrite kFired = program(read_fired, fired_json);
const doc::ProgramReadWrite kLab = program(read_lab_setup_text, lab_setup_json);
const doc::ProgramReadWrite kIndices = program(
    indices::read_index_defs, [](const std::vector<indices::IndexDef>& d) { return indices::index_defs_to_json(d); });

// As a start loads the accounts and the next save writes them.
std::expected<std::string, std::string> paper_loaded_and_saved(std::string_view text) {
    const auto saved = read_paper_saved(text);
    if (!saved) return std::unexpected(saved.error().message);
    if (saved->accounts.empty()) return std::unexpected(std::string("no account in the document"));
    const LoadedPaper loaded = choose_paper_accounts(&saved, nullptr);
    return paper_accounts_json(loaded.active, loaded.others);
}

RC_GTEST_PROP(StoredDocOracle, AnAlertReadsAsTheFormatReadsIt, ()) {
    doc::check_stored_document(doc::alert_model(), kAlert);
}

RC_GTEST_PROP(StoredDocOracle, AFiringReadsAsTheFormatReadsIt, ()) {
    doc::check_stored_document(doc::fired_model(), kFired);
}

RC_GTEST_PROP(StoredDocOracle, PaperAccountsLoadAsTheFormatReadsThem, ()) {
    doc::check_stored_document(doc::paper_saved_model(), paper_loaded_and_saved);
}

RC_GTEST_PROP(StoredDocOracle, ALabSetupReadsAsTheFormatReadsIt, ()) {
    doc::check_stored_document(doc::lab_setup_model(), kLab);
}

RC_GTEST_PROP(StoredDocOracle, CustomIndicesReadAsTheFormatReadsThem, ()) {
    doc::check_stored_document(doc::index_defs_model(), kIndices);
}

}  // namespace
}  // namespace orv::engine
