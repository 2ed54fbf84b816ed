// The one routine every chart picture goes through, freshly picked or stored.
#include "app/pictures/chart_image_load.hpp"

#include "app/pictures/picture_codecs.hpp"

namespace orv::app {

// Turns a picture file's bytes into a decoded picture or a sentence for the user, by mapping each
// decoder failure to its text. These assertions tie the decoder's default limits to the published
// constants, so changing one side alone stops the build.
static_assert(media_detail::DecodeLimits{}.max_file == kChartImageMaxBytes);
static_assert(media_detail::DecodeLimits{}.max_side == kChartImageMaxSide);
static_assert(media_detail::DecodeLimits{}.memory == kChartImageMaxDecodeMemory);

std::expected<DecodedPicture, std::string> load_chart_image(std::span<const std::uint8_t> bytes) {
    DecodedPicture picture;
    switch (media_detail::decode_chart_picture(bytes, picture)) {
        case media_detail::DecodeFailure::None: return picture;
        case media_detail::DecodeFailure::TooLarge: return std::unexpected(std::string(kImageTooLargeFile));
        case media_detail::DecodeFailure::NotAPicture: return std::unexpected(std::string(kImageWrongFormat));
        case media_detail::DecodeFailure::Limit: return std::unexpected(std::string(kImageTooManyPixels));
        // Leaves the switch for the return below, which also answers any value without a case.
        case media_detail::DecodeFailure::Damaged: break;
    }
    return std::unexpected(std::string(kImageUndecodable));
}

std::expected<DecodedPicture, std::string> load_chart_image(std::string_view bytes) {
    // Views the same bytes without copying them.
    return load_chart_image(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace orv::app
