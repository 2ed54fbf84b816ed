// PNG pictures through libpng. The header's size is checked before libpng
// allocates rows, and every allocation libpng makes is counted against the
// decoding budget, so a hostile file cannot make it take unbounded memory.
#include "app/pictures/picture_codecs.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

namespace orv::app::media_detail {

namespace {

struct PngSession {
    std::span<const std::uint8_t> input;
    std::size_t read_at = 0;
    std::size_t budget = 0;     // bytes libpng may still allocate
    std::size_t allocated = 0;  // bytes libpng holds now
    bool limit_hit = false;
};

// Each block carries its size in front so that freeing returns it to the budget.
constexpr std::size_t kPngBlockHeader = alignof(std::max_align_t);

png_voidp png_budget_malloc(png_structp png, png_alloc_size_t size) {
    auto* s = static_cast<PngSession*>(png_get_mem_ptr(png));
    if (size > s->budget - s->allocated) {
        s->limit_hit = true;
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + kPngBlockHeader));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    s->allocated += size;
    return block + kPngBlockHeader;
}

void png_budget_free(png_structp png, png_voidp ptr) {
    if (!ptr) return;
    auto* s = static_cast<PngSession*>(png_get_mem_ptr(png));
    unsigned char* block = static_cast<unsigned char*>(ptr) - kPngBlockHeader;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    s->allocated -= size;
    std::free(block);
}

void png_read_from_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* s = static_cast<PngSession*>(png_get_io_ptr(png));
    if (length > s->input.size() - s->read_at) png_error(png, "unexpected end of data");
    std::memcpy(out, s->input.data() + s->read_at, length);
    s->read_at += length;
}

[[noreturn]] void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_ignore_warning(png_structp, png_const_charp) {}

std::uint32_t big_endian_u32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The first chunk must be IHDR; its width and height decide the limits
// before libpng is involved at all.
bool png_header_size(std::span<const std::uint8_t> bytes, std::uint32_t& width, std::uint32_t& height) {
    if (bytes.size() < 8 + 8 + 13) return false;
    const std::uint8_t* ihdr = bytes.data() + 8;
    if (big_endian_u32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0) return false;
    width = big_endian_u32(ihdr + 8);
    height = big_endian_u32(ihdr + 12);
    return true;
}

struct PngHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngHandles() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// libpng reports errors by longjmp: everything that outlives the jump is
// reached through references, so it is in memory and consistent afterwards.
bool png_decode_into(PngHandles& h, PngSession& session, RawPicture& out, std::vector<png_bytep>& rows,
                     std::uint32_t width, std::uint32_t height, std::uint32_t max_side) {
    if (setjmp(png_jmpbuf(h.png))) return false;

    png_set_read_fn(h.png, &session, png_read_from_memory);
    png_set_user_limits(h.png, max_side, max_side);
    // Text and colour-profile chunks are inflated in memory; keep them small.
    png_set_chunk_malloc_max(h.png, 8u << 20);
    png_read_info(h.png, h.info);
    if (png_get_image_width(h.png, h.info) != width || png_get_image_height(h.png, h.info) != height) return false;

    png_uint_32 exif_length = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(h.png, h.info, &exif_length, &exif) != 0 && exif)
        out.orientation = exif_orientation({exif, exif_length});

    // Any layout becomes 8-bit RGBA: palettes and low bit depths expanded,
    // transparency chunks turned into alpha, 16-bit samples scaled.
    const int colour = png_get_color_type(h.png, h.info);
    png_set_expand(h.png);
    png_set_scale_16(h.png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(h.png);
    png_set_add_alpha(h.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(h.png);
    png_read_update_info(h.png, h.info);
    if (png_get_rowbytes(h.png, h.info) != std::size_t(width) * 4) return false;

    out.width = width;
    out.height = height;
    out.rgba.resize(std::size_t(width) * height * 4);
    rows.resize(height);
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = out.rgba.data() + std::size_t(y) * width * 4;
    // Chunks after the pixels are not needed, so a missing end is no failure.
    png_read_image(h.png, rows.data());
    return true;
}

}  // namespace

DecodeFailure decode_png(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, RawPicture& out) {
    std::uint32_t width = 0, height = 0;
    if (!png_header_size(bytes, width, height) || width == 0 || height == 0) return DecodeFailure::Damaged;
    if (width > limits.max_side || height > limits.max_side) return DecodeFailure::Limit;

    // The rows in the file's own layout (up to 8 bytes a pixel) count against
    // the budget as well as the RGBA result we keep.
    const std::size_t own_rows = std::size_t(width) * height * 8;
    if (own_rows >= limits.memory) return DecodeFailure::Limit;

    PngSession session{bytes, 0, limits.memory - own_rows};
    std::vector<png_bytep> rows;
    PngHandles h;
    h.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_ignore_warning, &session,
                                     png_budget_malloc, png_budget_free);
    const DecodeFailure refused = session.limit_hit ? DecodeFailure::Limit : DecodeFailure::Damaged;
    if (!h.png) return refused;
    h.info = png_create_info_struct(h.png);
    if (!h.info || !png_decode_into(h, session, out, rows, width, height, limits.max_side))
        return session.limit_hit ? DecodeFailure::Limit : DecodeFailure::Damaged;
    return DecodeFailure::None;
}

}  // namespace orv::app::media_detail
