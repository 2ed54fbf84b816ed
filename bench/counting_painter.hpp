// A painter that takes shapes without keeping them, so the figures are the
// painted thing's own cost; and one that keeps a digest of every shape, for a
// benchmark's check of what it paints.
#pragma once

#include "app/ui/painter.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace orv::bench {

// Offers two painters that draw nothing: one only counts the shapes it is given, the other also
// folds them into a 64-bit digest. The counting one suits timed loops because a call costs one
// increment; the digest one hashes every value and suits a check outside the timing. Both measure
// text by the same formula, so code that lays itself out by text_size gets the same sizes from
// either.
class CountingPainter final : public app::Painter {
public:
    std::size_t shapes = 0;
    void rect_filled(app::Rect, app::Rgba, float) override { ++shapes; }
    void rect_stroke(app::Rect, app::Rgba, float, float) override { ++shapes; }
    void line(app::Vec2, app::Vec2, app::Rgba, float) override { ++shapes; }
    void polyline(std::span<const app::Vec2>, app::Rgba, float, bool) override { ++shapes; }
    void convex_filled(std::span<const app::Vec2>, app::Rgba) override { ++shapes; }
    void circle_filled(app::Vec2, float, app::Rgba) override { ++shapes; }
    void circle_stroke(app::Vec2, float, app::Rgba, float) override { ++shapes; }
    void mesh(const app::Mesh&) override { ++shapes; }
    void shadow(app::Rect, float, float, app::Rgba) override { ++shapes; }
    void text(app::Vec2, app::FontSpec, app::Rgba, std::string_view) override { ++shapes; }
    app::Vec2 text_size(app::FontSpec font, std::string_view text) const override {
        // Width goes by bytes, not characters, with no font involved: ten bytes at size 20 measure
        // 110 by 20.
        return {0.55f * font.size * float(text.size()), font.size};
    }
    void image(app::Rect, std::uint64_t, app::Rgba) override { ++shapes; }
    void push_clip(app::Rect) override {}
    void pop_clip() override {}
};

// FNV-1a over every shape's kind, points (to 1/64 px), sizes, colours and
// texts, in the order they were painted.
class DigestPainter final : public app::Painter {
public:
    std::size_t shapes = 0;
    // The FNV-1a start value, which is also the digest when nothing has been painted.
    std::uint64_t digest = 14695981039346656037ULL;

    // The first argument of shape() marks the kind. Kinds must stay distinct, and renumbering one
    // changes the digests of frames that use it.
    void rect_filled(app::Rect r, app::Rgba c, float round) override { shape(1, c).rect(r).num(round); }
    void rect_stroke(app::Rect r, app::Rgba c, float round, float w) override { shape(2, c).rect(r).num(round).num(w); }
    void line(app::Vec2 a, app::Vec2 b, app::Rgba c, float w) override { shape(3, c).pt(a).pt(b).num(w); }
    void polyline(std::span<const app::Vec2> pts, app::Rgba c, float w, bool closed) override {
        shape(4, c).num(w).word(closed);
        for (app::Vec2 p : pts) pt(p);
    }
    void convex_filled(std::span<const app::Vec2> pts, app::Rgba c) override {
        shape(5, c);
        for (app::Vec2 p : pts) pt(p);
    }
    void circle_filled(app::Vec2 p, float r, app::Rgba c) override { shape(6, c).pt(p).num(r); }
    void circle_stroke(app::Vec2 p, float r, app::Rgba c, float w) override { shape(7, c).pt(p).num(r).num(w); }
    void mesh(const app::Mesh& m) override {
        // A mesh has no single colour, so a default one fills the slot and each vertex adds its
        // own.
        shape(8, {});
        for (const app::MeshVertex& v : m.vertices) pt(v.pos).colour(v.colour);
        for (std::uint32_t i : m.indices) word(i);
    }
    void shadow(app::Rect r, float a, float b, app::Rgba c) override { shape(9, c).rect(r).num(a).num(b); }
    void text(app::Vec2 p, app::FontSpec f, app::Rgba c, std::string_view s) override {
        shape(10, c).pt(p).num(f.size).word(f.face);
        // The cast stops a negative char from being sign-extended: byte 0xC3 goes in as 195 on
        // every platform.
        for (char ch : s) word(std::uint8_t(ch));
    }
    app::Vec2 text_size(app::FontSpec font, std::string_view text) const override {
        return {0.55f * font.size * float(text.size()), font.size};
    }
    void image(app::Rect r, std::uint64_t id, app::Rgba c) override { shape(11, c).rect(r).word(id); }
    // Clips go through word() and not shape(), so they change the digest without raising shapes.
    void push_clip(app::Rect r) override { word(12).rect(r); }
    void pop_clip() override { word(13); }

private:
    DigestPainter& word(std::uint64_t v) {
        // Takes the low byte first by shifting, so the result does not depend on the machine's
        // byte order.
        for (int i = 0; i < 8; ++i) digest = (digest ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ULL;
        return *this;
    }
    // Rounding hides tiny differences: 10.010 and 10.012 both become 641 and give the same digest.
    DigestPainter& num(float v) { return word(std::bit_cast<std::uint64_t>(std::round(double(v) * 64.0))); }
    DigestPainter& pt(app::Vec2 p) { return num(p.x).num(p.y); }
    DigestPainter& rect(app::Rect r) { return pt(r.min).pt(r.max); }
    DigestPainter& colour(app::Rgba c) {
        // Alpha is widened before the shift because 255 << 24 does not fit a positive int and
        // would spill into the upper half. Red 41, green 98, blue 255, alpha 255 pack to
        // 0xFFFF6229.
        return word(std::uint64_t(c.r) | c.g << 8 | c.b << 16 | std::uint64_t(c.a) << 24);
    }
    // Writes kind and colour before the caller chains the rest, so a shape's fields enter the
    // digest in a fixed order.
    DigestPainter& shape(int kind, app::Rgba c) {
        ++shapes;
        return word(std::uint64_t(kind)).colour(c);
    }
};

}  // namespace orv::bench
