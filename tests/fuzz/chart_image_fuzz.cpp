// libFuzzer target: any bytes through the chart picture loader (signature
// check, PNG and JPEG readers, EXIF orientation, premultiplying) must give a
// picture within the limits or a sentence, never a crash or a runaway.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "app/pictures/picture_codecs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace md = orv::app::media_detail;
    orv::app::DecodedPicture p;
    if (md::decode_chart_picture(std::span(data, size), p) == md::DecodeFailure::None) {
        const std::uint32_t side = md::DecodeLimits{}.max_side;
        if (p.width == 0 || p.height == 0 || p.width > side || p.height > side ||
            p.pixels.size() != std::size_t(p.width) * p.height * 4)
            std::abort();
        // Premultiplied: no colour channel above its alpha.
        for (std::size_t i = 0; i < p.pixels.size(); i += 4)
            if (p.pixels[i] > p.pixels[i + 3] || p.pixels[i + 1] > p.pixels[i + 3] || p.pixels[i + 2] > p.pixels[i + 3])
                std::abort();
    }
    return 0;
}
