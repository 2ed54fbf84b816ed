// The saved forms of a symbol and a timeframe, generated: each reads back as
// it was written, and a text damaged at any byte reads or is refused in words.
#include "core/symbol_doc.hpp"
#include "core/timeframe.hpp"
#include "core/timeframe_doc.hpp"
#include "tests/support/generated_docs.hpp"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <string>

namespace orv::core {
namespace {

RC_GTEST_PROP(CoreDocProperties, ASymbolReadsBackAsWritten, ()) {
    const Symbol s = *::orv::test::gen_symbol_record();
    const std::string text = symbol_to_json(s);
    const auto back = read_symbol(text);
    RC_ASSERT(back.has_value());
    RC_ASSERT(*back == s);
}

// Any timeframe the program can make (a count from 1, no longer than the
// longest interval) reads back as written; any other is refused in words.
RC_GTEST_PROP(CoreDocProperties, ATimeframeReadsBackAsWrittenOrIsRefusedInWords, ()) {
    const Timeframe tf{*rc::gen::oneOf(rc::gen::inRange<std::uint32_t>(0, 4000), rc::gen::arbitrary<std::uint32_t>()),
                       static_cast<TimeUnit>(*rc::gen::inRange(0, 6))};
    const auto back = read_timeframe(timeframe_to_json(tf));
    if (tf.count == 0 || !timeframe_in_bounds(tf)) {
        RC_ASSERT(!back.has_value());
        RC_ASSERT(!back.error().message.empty());
        return;
    }
    RC_ASSERT(back.has_value());
    RC_ASSERT(back->count == tf.count);
    RC_ASSERT(back->unit == tf.unit);
}

RC_GTEST_PROP(CoreDocProperties, ADamagedSymbolReadsOrIsRefusedInWords, ()) {
    const std::string text = symbol_to_json(*::orv::test::gen_symbol_record());
    const int bit = *rc::gen::inRange(0, 8);
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (const std::string& damaged : ::orv::test::damaged_at(text, at, bit)) {
            const auto read = read_symbol(damaged);
            if (!read) RC_ASSERT(!read.error().message.empty());
        }
    }
}

}  // namespace
}  // namespace orv::core
