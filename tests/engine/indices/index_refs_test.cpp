#include "engine/indices/index_refs.hpp"
#include "tests/engine/indices/member_symbols.hpp"

#include <gtest/gtest.h>

namespace orv::engine::indices::refs_tests {
namespace {

constexpr auto symbols = testing::member_symbols;

IndexDef def(const char* ticker, std::initializer_list<const char*> ids) {
    IndexDef d;
    d.ticker = ticker;
    d.members = symbols(ids);
    return d;
}

TEST(IndexReferences, SelfAndCyclesAreRefused) {
    // A holds B, B holds C; D stands alone.
    const std::vector<IndexDef> defs{def("A", {"NSE:X", "CUSTOM:B"}), def("B", {"CUSTOM:C"}), def("C", {"NSE:Y"}),
                                     def("D", {"NSE:Z"})};
    struct Case {
        const char* ticker;
        std::vector<core::Symbol> members;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"D", symbols({"NSE:Z", "CUSTOM:D"}), "An index can't contain itself."},
        {"C", symbols({"CUSTOM:A"}), "CUSTOM:A already contains this index, so this index can't contain CUSTOM:A."},
        {"B", symbols({"CUSTOM:A"}), "CUSTOM:A already contains this index, so this index can't contain CUSTOM:A."},
        {"C", symbols({"CUSTOM:D", "NSE:Y"}), std::nullopt},
        {"NEW", symbols({"CUSTOM:A", "CUSTOM:B"}), std::nullopt},  // holding shared parts twice is fine
        {"A", symbols({"CUSTOM:B", "CUSTOM:UNKNOWN"}), std::nullopt},
        {"CUSTOM", symbols({"CUSTOM:"}), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(index_reference_error(defs, c.ticker, c.members), c.error) << c.ticker;
}

TEST(IndexReferences, ACycleAmongOtherIndicesDoesNotHang) {
    // A stored list may already hold a loop between two other indices.
    const std::vector<IndexDef> defs{def("P", {"CUSTOM:Q"}), def("Q", {"CUSTOM:P"})};
    EXPECT_EQ(index_reference_error(defs, "NEW", symbols({"CUSTOM:P"})), std::nullopt);
}

}  // namespace
}  // namespace orv::engine::indices::refs_tests
