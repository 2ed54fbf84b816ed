// Decoded symbol logos from the logo workers become textures, once per frame.
#include "app/logos/app_logo.hpp"
#include "app/steps/logo_intake.hpp"
#include "app/steps/steps.hpp"
#include "app/window/window.hpp"
#include "base/diag.hpp"

namespace orv::app {

void drain_logo_images(LogoState& logos, TextureStore* textures) {
    if (logos.forget_all) {
        logos.forget_all = false;
        for (const auto& [key, texture] : logos.textures)
            if (texture && textures) textures->release(*texture);
        logos.textures.clear();
        logos.requested.clear();
    }
    if (!logos.images) return;
    while (std::optional<LogoImage> msg = logos.images->try_recv()) {
        std::optional<TextureId> texture;
        if (msg->image) {
            const LogoPicture& pic = *msg->image;
            // A picture whose bytes do not fill width x height x 4 would be read past its end.
            if (pic.pixels.size() != std::size_t(pic.width) * pic.height * 4 || pic.width == 0 || pic.height == 0) {
                base::note_action("logo " + msg->key + ": picture of the wrong size dropped");
                continue;
            }
            if (!textures) continue;
            const TextureId made = textures->create(int(pic.width), int(pic.height), pic.pixels.data());
            if (made != 0) texture = made;
        }
        auto [it, inserted] = logos.textures.try_emplace(msg->key, texture);
        if (!inserted) {
            if (it->second && textures) textures->release(*it->second);
            it->second = texture;
        }
    }
}

void logo_intake_step(LogoState& logos, WindowFrame& frame) {
    drain_logo_images(logos, frame.textures);
    make_app_logo_texture(logos, frame.textures);
}

}  // namespace orv::app
