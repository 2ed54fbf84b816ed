// Generated scripts (tests/pine/script_gen.hpp) give, bar for bar and to
// the bit, the same plots and the same errors through every form the
// interpreter picks as through its general walk (tests/pine/forms_check.hpp).
// A failure shrinks to a short script and prints it.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/pine/forms_check.hpp"
#include "tests/pine/script_gen.hpp"

namespace orv::pine {
namespace {

// Up to ten top-level statements of up to 24 choices each, the first chunk
// the version and the functions. A choice's byte is drawn evenly (RapidCheck's
// own bytes keep small at small sizes) and shrinks toward 0, the simplest.
rc::Gen<std::vector<test_gen::Chunk>> script_chunks() {
    const auto byte = rc::gen::map(rc::gen::inRange(0, 256), [](int x) { return std::uint8_t(x); });
    return rc::gen::resize(10, rc::gen::container<std::vector<test_gen::Chunk>>(
                                   rc::gen::resize(24, rc::gen::container<test_gen::Chunk>(byte))));
}

RC_GTEST_PROP(PineForms, EveryFormAgreesWithTheGeneralWalk, ()) {
    const auto chunks = *script_chunks();
    const std::string src = test_gen::script_of(chunks);
    const test_gen::FormsCheck c = test_gen::forms_check(src);
    if (!c.compiled) RC_FAIL("the generated script does not compile: " + c.compile_error + "\n" + src);
    RC_TAG(c.failed ? "fails on a bar" : "runs to its end");
    if (c.mismatch) RC_FAIL(*c.mismatch + "\n" + src);
}

// What the property found, shrunk: each once a difference between a form
// and the general walk, now the same.
TEST(PineForms, FoundDifferencesStayMended) {
    const char* const scripts[] = {
        // nz's register and float forms gave x without making y, whose
        // negative offset fails the call on the first bar.
        "//@version=5\nindicator(\"g\")\nplot(nz(1.5, (1 / bar_index[(bar_index - 1)])))\n",
        // A pure call of numbers gave na at its first na argument without
        // making the rest, which fail.
        "//@version=5\nindicator(\"g\")\nplot(math.pow(na, (close)[(bar_index - 1)]))\n",
        "//@version=5\nindicator(\"g\")\nf0(p0) =>\n    float t1 = math.pow(na, (p0)[(bar_index - 1)])\n    1.5\n"
        "a2 = array.new_float(3, f0(1.5))\nplot(array.size(a2) > 0 ? array.sum(a2) : -1)\n",
    };
    for (const char* src : scripts) {
        const test_gen::FormsCheck c = test_gen::forms_check(src);
        EXPECT_TRUE(c.compiled) << c.compile_error << "\n" << src;
        EXPECT_TRUE(c.failed) << src;
        EXPECT_FALSE(c.mismatch) << *c.mismatch << "\n" << src;
    }
}

}  // namespace
}  // namespace orv::pine
