// The engine's stored documents held to a model of their format written from
// its field tables (tests/support/doc_tables.hpp): an alert, a firing of the
// alert log, the paper accounts as a start loads them, the lab setup and the
// custom indices, each generated, written, and damaged in its bytes and its
// members, must be refused in words or read as the model reads them.
#include "tests/engine/doc_programs.hpp"
#include "tests/support/doc_tables.hpp"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <string>

namespace orv::engine {
namespace {

namespace doc = ::orv::test::doc;
using namespace ::orv::engine::test;

RC_GTEST_PROP(StoredDocOracle, AnAlertReadsAsTheFormatReadsIt, ()) {
    doc::check_stored_document(doc::alert_model(), alert_read_write);
}

RC_GTEST_PROP(StoredDocOracle, AFiringReadsAsTheFormatReadsIt, ()) {
    doc::check_stored_document(doc::fired_model(), fired_read_write);
}

RC_GTEST_PROP(StoredDocOracle, PaperAccountsLoadAsTheFormatReadsThem, ()) {
    doc::check_stored_document(doc::paper_saved_model(), paper_loaded_and_saved);
}

RC_GTEST_PROP(StoredDocOracle, ALabSetupReadsAsTheFormatReadsIt, ()) {
    doc::check_stored_document(doc::lab_setup_model(), lab_read_write);
}

RC_GTEST_PROP(StoredDocOracle, CustomIndicesReadAsTheFormatReadsThem, ()) {
    doc::check_stored_document(doc::index_defs_model(), index_defs_read_write);
}

}  // namespace
}  // namespace orv::engine
