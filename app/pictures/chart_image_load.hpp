// Checking and decoding a chart picture file held in memory: PNG or JPEG,
// recognised by its leading bytes, within fixed size and memory limits.
#pragma once

#include "app/pictures/decoded_picture.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace orv::app {

inline constexpr std::size_t kChartImageMaxBytes = 2'097'152;
inline constexpr std::uint32_t kChartImageMaxSide = 2000;
inline constexpr std::size_t kChartImageMaxDecodeMemory = 67'108'864;

inline constexpr std::string_view kImageTooLargeFile = "Choose an image no larger than 2 MiB.";
inline constexpr std::string_view kImageWrongFormat = "Choose a PNG or JPEG image.";
inline constexpr std::string_view kImageTooManyPixels = "Choose an image no wider or taller than 2000 pixels.";
inline constexpr std::string_view kImageUndecodable = "Could not decode the image.";

// The picture upright (EXIF orientation applied) in premultiplied RGBA, or
// the sentence the user reads. No side effects; callable from any thread.
std::expected<DecodedPicture, std::string> load_chart_image(std::span<const std::uint8_t> bytes);
std::expected<DecodedPicture, std::string> load_chart_image(std::string_view bytes);

}  // namespace orv::app
