// A picture's state in memory: idle until first shown, loading while a pool
// job decodes it, decoded until the interface thread uploads it, then a
// texture for as long as the picture lives; or failed, for good.
#pragma once

#include "app/pictures/decoded_picture.hpp"
#include "app/chart/mod/drawing.hpp"
#include "base/mutex.hpp"

#include <cstdint>
#include <utility>
#include <variant>

namespace orv::app {

class TextureStore;

struct ImageIdle {};
struct ImageLoading {};
struct ImageFailed {};

// The uploaded picture; released through its store when the state moves on
// or the last holder of the picture goes.
class ImageTexture {
public:
    ImageTexture(TextureStore* store, std::uint64_t id, std::uint32_t width, std::uint32_t height)
        : store_(store), id_(id), width_(width), height_(height) {}
    ImageTexture(ImageTexture&& o) noexcept
        : store_(std::exchange(o.store_, nullptr)),
          id_(std::exchange(o.id_, 0)),
          width_(o.width_),
          height_(o.height_) {}
    ImageTexture& operator=(ImageTexture&& o) noexcept;
    ImageTexture(const ImageTexture&) = delete;
    ImageTexture& operator=(const ImageTexture&) = delete;
    ~ImageTexture();

    std::uint64_t id() const { return id_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

private:
    TextureStore* store_ = nullptr;
    std::uint64_t id_ = 0;
    std::uint32_t width_ = 0, height_ = 0;
};

using ImageState = std::variant<ImageIdle, ImageLoading, DecodedPicture, ImageTexture, ImageFailed>;

struct ImageCell {
    base::Mutex<ImageState> state;
};

// A picture whose cell already holds its decoded pixels (a fresh pick).
std::shared_ptr<const ImageData> make_decoded_image(std::string name, std::string encoded, DecodedPicture picture);

}  // namespace orv::app
