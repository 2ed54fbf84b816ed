// The saved forms of a symbol and a timeframe, generated: each reads back as
// it was written, and a text damaged at any byte, or in any member, is
// refused in words or reads as the format's model of it reads it
// (tests/support/doc_tables.hpp), never otherwise.
#include "core/symbol_doc.hpp"
#include "core/timeframe.hpp"
#include "core/timeframe_doc.hpp"
#include "tests/support/doc_tables.hpp"
#include "tests/support/generated_docs.hpp"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <string>

namespace orv::core {
namespace {

namespace doc = ::orv::test::doc;

std::expected<std::string, std::string> symbol_read_write(std::string_view text) {
    auto read = read_symbol(text);
    if (!read) return std::unexpected(read.error().message);
    return symbol_to_json(*read);
}

std::expected<std::string, std::string> timeframe_read_write(std::string_view text) {
    auto read = read_timeframe(text);
    if (!read) return std::unexpected(read.error().message);
    return timeframe_to_json(*read);
}

RC_GTEST_PROP(CoreDocProperties, ASymbolReadsBackAsWritten, ()) {
    const Symbol s = *::orv::test::gen_symbol_record();
    const std::string text = symbol_to_json(s);
    const auto back = read_symbol(text);
    RC_ASSERT(back.has_value());
    RC_ASSERT(*back == s);
}

// Any timeframe written (a count of any size, around each unit's longest
// included) reads back as written when the model's bounds take it, and is
// refused in words when they do not.
RC_GTEST_PROP(CoreDocProperties, ATimeframeReadsBackAsWrittenOrIsRefusedInWords, ()) {
    const std::size_t unit = *::orv::test::gen_any_of(6);
    const std::uint32_t longest = doc::kLongestCount[unit];
    const std::uint32_t count =
        *rc::gen::oneOf(rc::gen::inRange<std::uint32_t>(0, 4000), rc::gen::arbitrary<std::uint32_t>(),
                        rc::gen::inRange<std::uint32_t>(longest - 2, longest + 3));
    const Timeframe tf{count, static_cast<TimeUnit>(unit)};
    const std::string text = timeframe_to_json(tf);
    doc::check_damaged_text(doc::timeframe_model(), timeframe_read_write, text);
    const auto back = read_timeframe(text);
    if (back) RC_ASSERT(*back == tf);
}

RC_GTEST_PROP(CoreDocProperties, ADamagedSymbolReadsOrIsRefusedInWords, ()) {
    const std::string text = symbol_to_json(*::orv::test::gen_symbol_record());
    const int bit = *rc::gen::inRange(0, 8);
    for (std::size_t at = 0; at < text.size(); ++at)
        for (const std::string& damaged : ::orv::test::damaged_at(text, at, bit))
            doc::check_damaged_text(doc::symbol_model(), symbol_read_write, damaged);
}

// Generated from the model's table, written, and damaged in its bytes and
// members: the program reads what the model reads, or refuses in words.
RC_GTEST_PROP(CoreDocProperties, ASymbolReadsAsTheFormatsModelReadsIt, ()) {
    doc::check_stored_document(doc::symbol_model(), symbol_read_write);
}

RC_GTEST_PROP(CoreDocProperties, ATimeframeReadsAsTheFormatsModelReadsIt, ()) {
    doc::check_stored_document(doc::timeframe_model(), timeframe_read_write);
}

}  // namespace
}  // namespace orv::core
