#include "app/chart/media/image_transparency.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

struct FillCase {
    Color fill;
    std::int32_t percent;
};

TEST(ImageTransparency, ThePercentComesFromTheFillsAlphaOnly) {
    const FillCase cases[] = {
        {0xFFFFFFFF, 0}, {0x2962FF80, 50}, {0x00000000, 100}, {0xFFFFFFBF, 25}, {0x12345601, 100},
    };
    for (const FillCase& c : cases) EXPECT_EQ(image_transparency_percent(c.fill), c.percent) << std::hex << c.fill;
}

TEST(ImageTransparency, APercentBecomesWhiteWithItsAlpha) {
    const FillCase cases[] = {
        {0xFFFFFFFF, 0}, {0xFFFFFF80, 50}, {0xFFFFFF00, 100}, {0xFFFFFFBF, 25}, {0xFFFFFF00, 150}, {0xFFFFFFFF, -5},
    };
    for (const FillCase& c : cases) EXPECT_EQ(image_fill_for_transparency(c.percent), c.fill) << c.percent;
    // Every whole percent reads back as itself.
    for (std::int32_t t = 0; t <= 100; ++t) EXPECT_EQ(image_transparency_percent(image_fill_for_transparency(t)), t);
}

}  // namespace
}  // namespace orv::app
