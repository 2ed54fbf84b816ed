// The marking of ta call places in JavaScript sources.
#include <gtest/gtest.h>

#include "script/js/ta_sites.hpp"

namespace orv::script::js {
namespace {

// Numbers start at 1 and follow the order in the source, not the order of evaluation: in the
// nested case the outer sma gets 1 and the inner ema 2. A call without arguments gets no comma.
// Line breaks stay where they were. An unknown name, a longer name and an alias are left unmarked.
TEST(TaSites, CallsAreMarkedAndEverythingElseIsKept) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"a = ta.sma(x, 3)", "a = ta.sma.call(1, x, 3)"},
        {"ta.tr()", "ta.tr.call(1)"},
        {"ta.sma(ta.ema(x, 2), 3)", "ta.sma.call(1, ta.ema.call(2, x, 2), 3)"},
        {"ta . sma\n(x, 3)", "ta . sma.call(1\n, x, 3)"},
        {"'ta.sma(x)' + \"ta.sma(\" // ta.sma(\n/* ta.sma( */", "'ta.sma(x)' + \"ta.sma(\" // ta.sma(\n/* ta.sma( */"},
        {"`ta.sma(${ta.sma(x, 3)})`", "`ta.sma(${ta.sma.call(1, x, 3)})`"},
        {"s = /ta.sma(/g; t = a / ta.sma(x, 2)", "s = /ta.sma(/g; t = a / ta.sma.call(1, x, 2)"},
        {"meta.sma(x); o.ta.sma(x); ta.nope(x); const t = ta; t.sma(x)",
         "meta.sma(x); o.ta.sma(x); ta.nope(x); const t = ta; t.sma(x)"},
    };
    for (const auto& c : cases) EXPECT_EQ(mark_ta_call_sites(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace orv::script::js
