/*
 * Looks a key up in the store's texture map and, when it has no entry yet, passes one job to
 * workers that answer over the store's channel. The map is read here, not written: a delivered
 * picture becomes visible once the receiving side has entered its texture.
 */
#include "app/logos/logo_store.hpp"

#include "app/logos/builtin_logos.hpp"
#include "app/logos/logo_render.hpp"
#include "app/window/window.hpp"
#include "core/symbol.hpp"
#include "data/logos/logo_cache.hpp"
#include "data/logos/logo_workers.hpp"

namespace orv::app {
namespace {

std::shared_ptr<data::LogoWorkers> start_logo_workers(const LogoState& store) {
    data::LogoWorkerConfig config;
    config.folder = store.folder;
    config.demo = store.demo;
    config.builtin = builtin_logo;
    config.render = [](std::string_view document) { return render_logo_document(document); };
    config.deliver = [tx = *store.sender](std::string key, std::optional<data::LogoRaster> raster) mutable {
        // Without a picture the symbol keeps the letter badge it shows while
        // waiting: nothing to draw anew, so the answer waits for the next frame.
        const bool picture = raster.has_value();
        tx.send(LogoImage{std::move(key), std::move(raster)});
        // Woken after the send, so that the new frame can find the picture in the channel.
        if (picture) wake_window();
    };
    return std::make_shared<data::LogoWorkers>(std::move(config));
}

}  // namespace

std::optional<TextureId> request_logo(const LogoState& store, std::string_view key, const core::Symbol& symbol) {
    if (!store.enabled || store.demo) return std::nullopt;
    const std::string k(key);
    if (const auto it = store.textures.find(k); it != store.textures.end()) return it->second;
    // The insert stands last so that a key turned away for want of a sender is not marked as asked
    // and can be tried again.
    if (!store.sender || !data::valid_logo_key(key) || !store.requested.insert(k).second) return std::nullopt;
    if (!store.workers) store.workers = start_logo_workers(store);
    store.workers->submit(data::LogoJob{k, symbol});
    return std::nullopt;
}

}  // namespace orv::app
