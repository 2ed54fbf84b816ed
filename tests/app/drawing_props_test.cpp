// A symbol's drawings, generated and damaged: a list reads back as written,
// and its stored text damaged at any byte (a bit flipped, or cut there) reads
// record by record or is refused in words; a record it keeps unread comes
// with the words that say why.
#include "app/chart/mod/drawing_doc.hpp"
#include "tests/support/generated_docs.hpp"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::app {
namespace {

// Builds random drawings out of small generators and puts their JSON text through two properties,
// one on intact text and one on damaged text. Anchors, styles and optional parts are generated
// separately, and gen_drawing assembles them into one value. The intact text goes through both
// list readers, which must agree with the source; the damaged text goes through the reader that
// can set records aside.
rc::Gen<Anchor> gen_anchor() {
    return rc::gen::apply(
        [](std::int64_t t, int cents) {
            // Dividing by 100.0 keeps the fraction, giving finite prices from -10000.00 to
            // 99999.99. A price that is not finite would be written as null and lose its value.
            return Anchor{t, cents / 100.0};
        },
        rc::gen::inRange<std::int64_t>(0, 4'000'000'000'000), rc::gen::inRange(-1'000'000, 10'000'000));
}

// The generators are matched to the lambda's parameters by position, so both lists must change
// together. inRange leaves out its upper bound: widths run 1 to 10, fonts 8 to 40, line styles 0
// to 2 and icons 0 to 15. The enum casts are unchecked, so these bounds are what keeps every value
// a named one.
rc::Gen<DrawStyle> gen_style() {
    return rc::gen::apply(
        [](std::uint32_t color, int width, int line, std::uint32_t fill, bool left, bool right, int font, bool labels,
           int icon, bool ccw) {
            return DrawStyle{color,
                             std::uint8_t(width),
                             static_cast<LineStyle>(line),
                             fill,
                             left,
                             right,
                             std::uint8_t(font),
                             labels,
                             static_cast<DrawIcon>(icon),
                             ccw};
        },
        rc::gen::arbitrary<std::uint32_t>(), rc::gen::inRange(1, 11), rc::gen::inRange(0, 3),
        rc::gen::arbitrary<std::uint32_t>(), rc::gen::arbitrary<bool>(), rc::gen::arbitrary<bool>(),
        rc::gen::inRange(8, 41), rc::gen::arbitrary<bool>(), rc::gen::inRange(0, 16), rc::gen::arbitrary<bool>());
}

// Chooses between an empty optional and a filled one with equal chance, so drawings with and
// without each part both turn up often.
template <class T>
rc::Gen<std::optional<T>> gen_maybe(rc::Gen<T> g) {
    return rc::gen::oneOf(rc::gen::just(std::optional<T>()),
                          rc::gen::map(std::move(g), [](T v) { return std::optional<T>(std::move(v)); }));
}

rc::Gen<Drawing> gen_drawing() {
    const auto text = ::orv::test::gen_user_text();
    const auto table =
        rc::gen::map(::orv::test::gen_list(3, ::orv::test::gen_list(3, text)),
                     [](std::vector<std::vector<std::string>> rows) { return ChartTable{std::move(rows)}; });
    const auto reference = rc::gen::apply(
        [](std::string url, std::string title, bool idea) {
            return ReferenceLink{std::move(url), std::move(title), idea ? PostKind::Idea : PostKind::Post};
        },
        text, text, rc::gen::arbitrary<bool>());
    // The four prices need not form a sensible bar. At k = 250 they are open 0, high 3.5, low 1.5
    // and close 1.25, so the low lies above the open, and the list must still read back.
    const auto pattern = rc::gen::map(rc::gen::inRange(-500, 500), [](int k) {
        return PatternBar{0, 1 + k / 100.0, -1 + k / 100.0, k / 200.0};
    });
    // The order here fixes the std::get indexes used below: 0 table, 1 image name, 2 reference, 3
    // bars.
    const auto extras = rc::gen::tuple(gen_maybe(table), gen_maybe(text), gen_maybe(reference),
                                       gen_maybe(::orv::test::gen_list(4, pattern)));
    return rc::gen::apply(
        [](std::uint64_t id, int tool, std::vector<Anchor> pts, DrawStyle style, std::string t, bool locked,
           bool hidden, bool closed,
           const std::tuple<std::optional<ChartTable>, std::optional<std::string>, std::optional<ReferenceLink>,
                            std::optional<std::vector<PatternBar>>>& x) {
            Drawing d;
            // Ids are drawn independently, so a list may repeat one.
            d.id = id;
            // The cast is unchecked; the generator's upper bound of draw_tool_count keeps it
            // within the known tools.
            d.tool = static_cast<DrawTool>(tool);
            d.pts = std::move(pts);
            d.style = style;
            d.text = std::move(t);
            d.locked = locked;
            d.hidden = hidden;
            d.closed = closed;
            d.table = std::get<0>(x);
            // Only the image's name varies, and its presence decides whether there is an image at
            // all. Without one the pointer stays null, which the writer treats as an absent part.
            if (std::get<1>(x)) {
                auto image = std::make_shared<ImageData>();
                image->name = *std::get<1>(x);
                image->encoded = "iVBORw0KGgo=";
                d.image = std::move(image);
            }
            d.reference = std::get<2>(x);
            if (std::get<3>(x)) d.bars_pattern = std::make_shared<const std::vector<PatternBar>>(*std::get<3>(x));
            return d;
        },
        rc::gen::inRange<std::uint64_t>(1, 1'000'000), rc::gen::inRange(0, int(draw_tool_count)),
        ::orv::test::gen_list(6, gen_anchor()), gen_style(), text, rc::gen::arbitrary<bool>(),
        rc::gen::arbitrary<bool>(), rc::gen::arbitrary<bool>(), extras);
}

RC_GTEST_PROP(DrawingProperties, AListReadsBackAsWritten, ()) {
    const std::vector<Drawing> drawings = *::orv::test::gen_list(6, gen_drawing());
    const std::string text = drawings_to_json(drawings);
    const auto back = drawings_from_json(text);
    RC_ASSERT(back.has_value());
    RC_ASSERT(drawing_lists_eq(*back, drawings));
    // On intact text this reader must set nothing aside and return the same drawings as the plain
    // one.
    const auto stored = stored_drawings_from_json(text);
    RC_ASSERT(stored.has_value());
    RC_ASSERT(stored->kept.empty());
    RC_ASSERT(drawing_lists_eq(stored->drawings, drawings));
}

RC_GTEST_PROP(DrawingProperties, ADamagedListReadsOrIsRefusedInWords, ()) {
    // Every byte position costs whole parses of the text, so the work grows with the square of its
    // length.
    const std::string text = drawings_to_json(*::orv::test::gen_list(2, gen_drawing()));
    // One bit is picked per run and used at every position; the other bits are reached in other
    // runs.
    const int bit = *rc::gen::inRange(0, 8);
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (const std::string& damaged : ::orv::test::damaged_at(text, at, bit)) {
            const auto stored = stored_drawings_from_json(damaged);
            // Refusing the whole text is a valid outcome, but the error must have words. There is
            // then no value to inspect.
            if (!stored) {
                RC_ASSERT(!stored.error().message.empty());
                continue;
            }
            // Damage may leave readable text, such as one digit turned into another, so the
            // drawings are not compared with the originals. The rule is one-way: records set aside
            // require an explanation.
            RC_ASSERT(stored->kept.empty() || !stored->error.empty());
        }
    }
}

}  // namespace
}  // namespace orv::app
