/*
 * Drives both ends of the logo path with a recording texture store. The first test sends pictures
 * into a LogoState channel by hand and checks what drain_logo_images creates, replaces and
 * releases. The fixture tests begin a step earlier, at request_logo, and cover the refusals and a
 * logo read from the cache folder. A request answers with nothing until a later drain has stored a
 * texture under its key.
 */
#include "app/steps/logo_intake.hpp"
#include "app/logos/logo_store.hpp"
#include "data/logos/logo_cache.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/app/app_test_util.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using testing_util::AppHarness;

// Ids count up from 1 in order of creation, so an expected id also tells which picture it came
// from.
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

// A 2 x 2 picture needs 2 * 2 * 4 = 16 bytes; the 4 x 4 one needs 64 and brings 10, so it leaves
// neither a texture nor an entry. A missing picture does leave an entry, an empty one.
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
    // An empty answer after a picture takes the texture away: id 2 is released and the key stays,
    // without a value.
    tx.send(LogoImage{"btc", std::nullopt});
    drain_logo_images(logos, &textures);
    EXPECT_FALSE(logos.textures.at("btc"));
    EXPECT_EQ(textures.released, (std::vector<std::uint64_t>{1, 2}));
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// The folder is named but not created, so a test can tell from its absence that nothing was
// written.
struct LogoStoreFixture : ::testing::Test {
    test::TempDir dir;
    LogoState store;
    FakeTextures textures;

    LogoStoreFixture() {
        auto [tx, rx] = base::make_channel<LogoImage>();
        store.sender = std::move(tx);
        store.images = std::move(rx);
        store.folder = dir / "logos";
    }
    static core::Symbol stock(std::string id) {
        core::Symbol s;
        s.id = std::move(id);
        return s;
    }
};

TEST_F(LogoStoreFixture, NothingIsAskedWhenOffInDemoOrForABadKey) {
    store.enabled = false;
    EXPECT_FALSE(request_logo(store, "co-nyse-a", stock("NYSE:A")));
    store.enabled = true;
    store.demo = true;
    EXPECT_FALSE(request_logo(store, "co-nyse-a", stock("NYSE:A")));
    store.demo = false;
    EXPECT_FALSE(request_logo(store, "../a", stock("NYSE:A")));
    EXPECT_FALSE(store.workers);
    EXPECT_TRUE(store.requested.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "logos"));
}

// A cached logo arrives through the channel and is shown from the next frame.
TEST_F(LogoStoreFixture, CachedLogoBecomesATextureAndIsAskedOnce) {
    std::filesystem::create_directories(dir / "logos");
    ASSERT_TRUE(data::write_cached_logo(dir / "logos", "co-nyse-y",
                                        "square\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 2 2\"><rect "
                                        "width=\"2\" height=\"2\"/></svg>"));
    EXPECT_FALSE(request_logo(store, "co-nyse-y", stock("NYSE:Y")));
    EXPECT_FALSE(request_logo(store, "co-nyse-y", stock("NYSE:Y")));
    EXPECT_EQ(store.requested.size(), 1u);
    // The picture arrives at some later moment, so draining is repeated until the key shows up.
    ASSERT_TRUE(test::wait_until([&] {
        drain_logo_images(store, &textures);
        return store.textures.contains("co-nyse-y");
    })) << "no logo within the hang deadline";
    EXPECT_EQ(request_logo(store, "co-nyse-y", stock("NYSE:Y")), std::optional<TextureId>(1));
    EXPECT_EQ(textures.made, (std::vector<std::pair<int, int>>{{96, 96}}));
}

}  // namespace
}  // namespace orv::app
