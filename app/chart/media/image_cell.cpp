// The shared picture and its in-memory state.
#include "app/chart/media/image_cell.hpp"

#include "app/window/window.hpp"

namespace orv::app {

ImageTexture& ImageTexture::operator=(ImageTexture&& o) noexcept {
    if (this != &o) {
        if (store_ && id_ != 0) store_->release(id_);
        store_ = std::exchange(o.store_, nullptr);
        id_ = std::exchange(o.id_, 0);
        width_ = o.width_;
        height_ = o.height_;
    }
    return *this;
}

ImageTexture::~ImageTexture() {
    if (store_ && id_ != 0) store_->release(id_);
}

std::shared_ptr<ImageCell> make_image_cell() { return std::make_shared<ImageCell>(); }

std::shared_ptr<const ImageData> make_decoded_image(std::string name, std::string encoded, DecodedPicture picture) {
    auto image = std::make_shared<ImageData>(ImageData{std::move(name), std::move(encoded)});
    *image->cell->state.lock() = std::move(picture);
    return image;
}

}  // namespace orv::app
