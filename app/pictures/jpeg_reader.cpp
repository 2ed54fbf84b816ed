// JPEG pictures through libjpeg-turbo. The frame header's size is checked
// before any pixel is decoded, the library's memory is capped, and a
// progressive file with an absurd number of scans is refused.
#include "app/pictures/picture_codecs.hpp"

#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstring>

namespace orv::app::media_detail {

namespace {

constexpr int kJpegMaxScans = 1000;

struct JpegSession {
    jpeg_error_mgr err{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    bool premature_end = false;
    bool out_of_memory = false;
};

[[noreturn]] void jpeg_fail(j_common_ptr cinfo) {
    auto* s = reinterpret_cast<JpegSession*>(cinfo->err);
    // Running out of the memory allowance is a limit, not damage.
    const int code = cinfo->err->msg_code;
    s->out_of_memory = code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE;
    std::longjmp(s->jump, 1);
}

// Warnings are not printed; running out of data is remembered because the
// library would otherwise pad a truncated picture with grey.
void jpeg_note(j_common_ptr cinfo, int level) {
    auto* s = reinterpret_cast<JpegSession*>(cinfo->err);
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) s->premature_end = true;
}

void jpeg_count_scans(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kJpegMaxScans) std::longjmp(reinterpret_cast<JpegSession*>(cinfo->err)->jump, 1);
}

struct JpegHandle {
    jpeg_decompress_struct cinfo{};
    bool made = false;
    ~JpegHandle() {
        if (made) jpeg_destroy_decompress(&cinfo);
    }
};

int jpeg_exif_orientation(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 6 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
        return exif_orientation({m->data + 6, m->data_length - 6});
    }
    return 1;
}

// Adobe files store CMYK inverted; the colour is the ink left times black.
void cmyk_row_to_rgba(const std::uint8_t* cmyk, std::uint8_t* rgba, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x, cmyk += 4, rgba += 4) {
        const unsigned k = cmyk[3];
        rgba[0] = std::uint8_t((cmyk[0] * k + 127) / 255);
        rgba[1] = std::uint8_t((cmyk[1] * k + 127) / 255);
        rgba[2] = std::uint8_t((cmyk[2] * k + 127) / 255);
        rgba[3] = 0xFF;
    }
}

enum class JpegStep : std::uint8_t { Done, Limit, Damaged };

// libjpeg reports errors by longjmp: what outlives the jump is reached
// through references, so it is in memory and consistent afterwards.
JpegStep jpeg_decode_into(JpegHandle& h, JpegSession& s, RawPicture& out, std::vector<std::uint8_t>& row,
                          std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    if (setjmp(s.jump)) return JpegStep::Damaged;
    jpeg_decompress_struct& c = h.cinfo;
    jpeg_create_decompress(&c);
    h.made = true;
    c.progress = &s.progress;
    jpeg_mem_src(&c, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&c, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK) return JpegStep::Damaged;
    if (c.image_width == 0 || c.image_height == 0) return JpegStep::Damaged;
    if (c.image_width > limits.max_side || c.image_height > limits.max_side) return JpegStep::Limit;
    out.orientation = jpeg_exif_orientation(c);

    const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
    c.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    // Our result and the row buffer come out of the same budget as the library.
    const std::size_t ours = std::size_t(c.image_width) * c.image_height * 4 + std::size_t(c.image_width) * 4;
    if (ours >= limits.memory) return JpegStep::Limit;
    c.mem->max_memory_to_use = static_cast<long>(limits.memory - ours);
    if (!jpeg_start_decompress(&c)) return JpegStep::Damaged;
    if (c.output_width != c.image_width || c.output_height != c.image_height || c.output_components != 4)
        return JpegStep::Damaged;

    out.width = c.output_width;
    out.height = c.output_height;
    out.rgba.resize(std::size_t(out.width) * out.height * 4);
    if (cmyk) row.resize(std::size_t(out.width) * 4);
    while (c.output_scanline < c.output_height) {
        std::uint8_t* dest = out.rgba.data() + std::size_t(c.output_scanline) * out.width * 4;
        JSAMPROW target = cmyk ? row.data() : dest;
        if (jpeg_read_scanlines(&c, &target, 1) != 1) return JpegStep::Damaged;
        if (cmyk) cmyk_row_to_rgba(row.data(), dest, out.width);
        if (s.premature_end) return JpegStep::Damaged;
    }
    if (s.premature_end) return JpegStep::Damaged;
    return JpegStep::Done;
}

}  // namespace

DecodeFailure decode_jpeg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, RawPicture& out) {
    JpegSession session;
    JpegHandle h;
    h.cinfo.err = jpeg_std_error(&session.err);
    session.err.error_exit = jpeg_fail;
    session.err.emit_message = jpeg_note;
    session.progress.progress_monitor = jpeg_count_scans;
    std::vector<std::uint8_t> row;
    switch (jpeg_decode_into(h, session, out, row, bytes, limits)) {
        case JpegStep::Done: return DecodeFailure::None;
        case JpegStep::Limit: return DecodeFailure::Limit;
        case JpegStep::Damaged: break;
    }
    return session.out_of_memory ? DecodeFailure::Limit : DecodeFailure::Damaged;
}

}  // namespace orv::app::media_detail
