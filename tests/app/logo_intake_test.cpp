#include "app/steps/logo_intake.hpp"
#include "tests/app/app_test_util.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using testing_util::AppHarness;

struct FakeTextures final : TextureStore {
    std::uint64_t next = 1;
    std::vector<std::uint64_t> released;
    std::vector<std::pair<int, int>> made;
    std::uint64_t create(int w, int h, const std::uint8_t*) override {
        made.emplace_back(w, h);
        return next++;
    }
    void release(std::uint64_t t) override { released.push_back(t); }
};

TEST(LogoIntake, PicturesBecomeTexturesAndAWrongSizeIsDropped) {
    LogoState logos;
    auto [tx, rx] = base::make_channel<LogoImage>();
    logos.images = std::move(rx);
    FakeTextures textures;
    tx.send(LogoImage{"btc", LogoPicture{2, 2, std::vector<std::uint8_t>(16, 255)}});
    tx.send(LogoImage{"btc", LogoPicture{2, 2, std::vector<std::uint8_t>(16, 128)}});
    tx.send(LogoImage{"eth", LogoPicture{4, 4, std::vector<std::uint8_t>(10, 1)}});  // too few bytes
    tx.send(LogoImage{"none", std::nullopt});
    drain_logo_images(logos, &textures);
    EXPECT_EQ(textures.made.size(), 2u);
    EXPECT_EQ(logos.textures.at("btc"), std::optional<TextureId>(2));
    EXPECT_EQ(textures.released, std::vector<std::uint64_t>{1});  // the first btc texture
    EXPECT_FALSE(logos.textures.contains("eth"));
    ASSERT_TRUE(logos.textures.contains("none"));
    EXPECT_FALSE(logos.textures.at("none"));
    tx.send(LogoImage{"btc", std::nullopt});
    drain_logo_images(logos, &textures);
    EXPECT_FALSE(logos.textures.at("btc"));
    EXPECT_EQ(textures.released, (std::vector<std::uint64_t>{1, 2}));
}

}  // namespace
}  // namespace orv::app
