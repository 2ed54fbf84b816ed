// How deep an agent's line may nest: a line of exactly the bound reads whole,
// in both forms, and one level more is not read at all.
#include "agent/json_fields.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orv::agent::detail {
namespace {

// `levels` containers, each the only member of the one around it, the
// innermost holding the number 7.
std::string nested(int levels, bool objects) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += objects ? R"({"a":)" : "[";
        close += objects ? "}" : "]";
    }
    return open + "7" + close;
}

template <class Json>
bool holds_seven(const Json& v, int levels, bool objects) {
    const Json* at = &v;
    for (int i = 0; i < levels; ++i) {
        if (objects ? !at->is_object() || at->size() != 1 || !at->contains("a") : !at->is_array() || at->size() != 1)
            return false;
        at = objects ? &(*at)["a"] : &(*at)[0];
    }
    return *at == 7;
}

TEST(AgentLineNesting, ALineReadsUpToTheBoundAndNotBeyond) {
    for (bool objects : {false, true}) {
        for (int levels : {1, 2, kMaxLineNesting - 1, kMaxLineNesting, kMaxLineNesting + 1, 2 * kMaxLineNesting}) {
            SCOPED_TRACE(testing::Message() << (objects ? "objects " : "arrays ") << levels);
            const std::string line = nested(levels, objects);
            const bool reads = levels <= kMaxLineNesting;
            const auto plain = parse_agent_line(line);
            const auto in_order = parse_agent_line_in_order(line);
            EXPECT_EQ(plain.is_discarded(), !reads);
            EXPECT_EQ(in_order.is_discarded(), !reads);
            if (reads) {
                EXPECT_TRUE(holds_seven(plain, levels, objects));
                EXPECT_TRUE(holds_seven(in_order, levels, objects));
            }
        }
    }
}

}  // namespace
}  // namespace orv::agent::detail
