// Taking in the logo workers' decoded pictures.
#pragma once

#include "app/logos/logo_state.hpp"

namespace orv::app {

class TextureStore;

// Every waiting picture becomes a texture under its key (replacing and
// releasing an earlier one); a key without a logo is recorded as such; a
// picture whose byte count is not width x height x 4 is dropped.
void drain_logo_images(LogoState& logos, TextureStore* textures);

}  // namespace orv::app
