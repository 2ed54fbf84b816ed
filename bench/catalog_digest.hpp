// The digest of a catalogue row's outputs over the catalogue benchmark's
// 100,000 hourly bars (bench/bench_bars.hpp), and the digests recorded for
// every row: the catalogue's test holds the rows to them, and the catalogue's
// benchmarks check their answers with them before they time anything.
#pragma once

#include "series/builtins/catalog.hpp"
#include "series/study.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace orv::bench {

// Reduces everything a computed study instance holds to one 64-bit number, which can be compared
// with the number recorded under the study's id. outputs_digest walks the instance in a fixed
// order and feeds one running Digest through the add_ helpers, so each byte hashed depends on all
// those before it. That order, the width of each field and the counts in between are part of the
// recorded numbers: reordering, adding or retyping a field changes the digests even when the
// studies compute the same. The recorded figures hold only for the same bars, so the bar count
// given to outputs_digest has to match the history computed.
inline constexpr std::size_t kDigestBars = 100'000;

// FNV-1a over the bytes it is given.
struct Digest {
    // Running state, which starts at the 64-bit FNV offset basis; a digest of nothing is this
    // value.
    std::uint64_t h = 14695981039346656037ULL;
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        // The byte is mixed in before the multiplication, which wraps modulo 2^64 by the rules of
        // unsigned arithmetic. A zero byte leaves the xor without effect but still multiplies, so
        // the length of a run of zeros counts.
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ULL;
    }
    // Hashes the object as it lies in memory, so T has to be a plain value without pointers or
    // padding bytes, and the result depends on the width of T and the byte order of the machine. A
    // std::size_t adds eight bytes on a 64-bit target, a bool usually one.
    template <class T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
    // The length goes first to keep neighbouring strings apart: "ab" then "c" is hashed as 2, ab,
    // 1, c, while "a" then "bc" is 1, a, 2, bc. Without it both would be the same three bytes.
    void text(const std::string& s) {
        value(s.size());
        bytes(s.data(), s.size());
    }
};

// A flag or colour series may be left out while all of it is 0, as may the
// whole list of them: element k of series `which` reads 0 then.
template <class T>
inline void add_zero_padded(Digest& d, const std::vector<T>& s, std::size_t n) {
    // Reads exactly n elements and hashes no size, so a series left out and one stored as n zeros
    // give the same digest. With n = 3 both add three zero elements.
    for (std::size_t k = 0; k < n; ++k) d.value(series::output_at(s, k));
}

template <class T>
inline void add_zero_padded(Digest& d, const std::vector<std::vector<T>>& series, std::size_t which, std::size_t n) {
    // A shared empty series of the same element type, so that a missing one is padded with zeros
    // of the right width. Being a const lvalue like series[which], it also lets the conditional
    // below bind by reference without copying a series.
    static const std::vector<T> none;
    add_zero_padded(d, which < series.size() ? series[which] : none, n);
}

// Shared by the plain lines and by both edges of a linefill, so a change here moves the digest of
// either.
inline void add_line(Digest& d, const series::DrawnLine& l) {
    d.text(l.extend);
    d.text(l.style);
    d.value(l.x1);
    d.value(l.y1);
    d.value(l.x2);
    d.value(l.y2);
    d.value(l.width);
    d.value(l.color);
    d.value(l.xloc);
}

// Each list is preceded by its count, which marks where one kind of drawing ends and the next
// begins. An output with no drawings still adds six zero counts.
inline void add_drawings(Digest& d, const series::DrawingOutput& o) {
    d.value(o.labels.size());
    for (const series::DrawnLabel& l : o.labels) {
        // The list holds pointers, so no string is copied; the strings are hashed in the order
        // written here.
        for (const std::string* s : {&l.yloc, &l.text.str(), &l.style, &l.size, &l.textalign, &l.tooltip.str()})
            d.text(*s);
        d.value(l.x);
        d.value(l.y);
        d.value(l.color);
        d.value(l.textcolor);
        d.value(l.xloc);
    }
    d.value(o.lines.size());
    for (const series::DrawnLine& l : o.lines) add_line(d, l);
    d.value(o.boxes.size());
    for (const series::DrawnBox& b : o.boxes) {
        for (const std::string* s :
             {&b.border_style, &b.extend, &b.text.str(), &b.text_size, &b.text_halign, &b.text_valign})
            d.text(*s);
        d.value(b.left);
        d.value(b.top);
        d.value(b.right);
        d.value(b.bottom);
        d.value(b.border_width);
        d.value(b.border_color);
        d.value(b.bgcolor);
        d.value(b.text_color);
        d.value(b.xloc);
    }
    d.value(o.tables.size());
    for (const series::DrawnTable& t : o.tables) {
        d.text(t.position);
        d.value(t.columns);
        d.value(t.rows);
        d.value(t.cells.size());
        for (const series::DrawnTableCell& c : t.cells) {
            for (const std::string* s : {&c.text.str(), &c.text_halign, &c.text_valign, &c.text_size, &c.tooltip.str()})
                d.text(*s);
            d.value(c.width);
            d.value(c.height);
            d.value(c.text_color);
            d.value(c.bgcolor);
        }
        d.value(t.merges.size());
        // A merge is hashed whole, as one block of bytes, so its digest follows the layout of the
        // struct rather than a list of fields.
        for (const series::DrawnCellMerge& m : t.merges) d.value(m);
        d.value(t.bgcolor);
        d.value(t.frame_color);
        d.value(t.frame_width);
        d.value(t.border_color);
        d.value(t.border_width);
    }
    d.value(o.linefills.size());
    for (const series::DrawnLinefill& f : o.linefills) {
        // Both edges go in by their full content, not as a reference to an entry of the lines
        // above.
        add_line(d, f.line1);
        add_line(d, f.line2);
        d.value(f.color);
    }
    d.value(o.polylines.size());
    for (const series::DrawnPolyline& p : o.polylines) {
        d.value(p.points.size());
        for (const series::DrawnPoint& pt : p.points) {
            d.value(pt.x);
            d.value(pt.y);
        }
        d.text(p.line_style);
        d.value(p.curved);
        d.value(p.closed);
        d.value(p.line_color);
        d.value(p.fill_color);
        d.value(p.line_width);
        d.value(p.xloc);
    }
}

// Every value bit for bit, every flag and colour, the drawings and the count
// of committed bars of a computed instance over n bars.
inline std::uint64_t outputs_digest(const series::StudyInstance& inst, std::size_t n) {
    Digest d;
    const series::StudyOutputs& o = inst.outputs;
    // The counts come from the catalogue entry, not from the output lists, because those lists may
    // be shorter or empty; each declared plot and fill then adds its n elements either way.
    const std::size_t plots = inst.entry->plots.size();
    const std::size_t fills = inst.entry->fills.size();
    d.value(o.values.size());
    for (const auto& s : o.values) {
        d.value(s.size());
        // The bit pattern tells 0.0 from -0.0 and one NaN from another, which makes this stricter
        // than same_values, where those pairs count as equal.
        for (double v : s) d.value(std::bit_cast<std::uint64_t>(v));
    }
    for (std::size_t p = 0; p < plots; ++p) {
        add_zero_padded(d, o.plot_flags, p, n);
        add_zero_padded(d, o.plot_colors, p, n);
    }
    for (std::size_t f = 0; f < fills; ++f) {
        add_zero_padded(d, o.fill_flags, f, n);
        add_zero_padded(d, o.fill_colors, f, n);
    }
    add_zero_padded(d, o.bg_colors, n);
    add_zero_padded(d, o.bar_colors, n);
    // The presence flag separates an instance without drawings from one whose drawings are empty:
    // the first adds only a false, the second a true and six zero counts.
    d.value(inst.drawings != nullptr);
    if (inst.drawings) add_drawings(d, *inst.drawings);
    d.value(inst.computed);
    return d.h;
}

// Recorded from the outputs the catalogue gave before its storage was reworked.
inline const std::map<std::string, std::uint64_t>& recorded_catalog_digests() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The id is not part of the hash, so rows with identical outputs share a number, as
    // seasonality, vpsv, vap and vpvr do. Literals with fewer than sixteen digits, such as that of
    // hma, have leading zeros dropped.
    static const std::map<std::string, std::uint64_t> digests = {
        {"volume_24h", 0x15f6562d0f5a24acULL},
        {"ad", 0x78213c6975992862ULL},
        {"alma", 0x8b03655bd70f3abULL},
        {"aroon", 0x51872179166d95b4ULL},
        {"auto_fib_ext", 0x500dc554e69dc990ULL},
        {"auto_fib", 0x542355f3075bfecbULL},
        {"adr", 0x9103c6ee8ec725e9ULL},
        {"adx", 0xdd3f8357edabf75fULL},
        {"atr", 0xffda74d7e6130dd1ULL},
        {"ao", 0xc5f9507c055adbe2ULL},
        {"bop", 0x3c840bf973c982bULL},
        {"bb", 0x90a5f03aad169085ULL},
        {"bbpb", 0x4816a2de39f75b73ULL},
        {"bbw", 0x1b4993055ec987cULL},
        {"bbp", 0x16130e7d756f1f9eULL},
        {"cmf", 0xeb6db3d3841b5708ULL},
        {"chaikin_osc", 0x39b0b28ae124abcbULL},
        {"ckstop", 0xf4b855c500c19c89ULL},
        {"cmo", 0x140311d401c48547ULL},
        {"chop_zone", 0x9093cf6cca8c09bfULL},
        {"chop", 0xc97acca92a37f2cbULL},
        {"cci", 0x12c72e3647f5d873ULL},
        {"crsi", 0x555782f9764018ecULL},
        {"coppock", 0x941e939e09311240ULL},
        {"dpo", 0xd4adfe206d0c27cULL},
        {"dmi", 0x4d86616b8956deebULL},
        {"dc", 0xe68551e68eb357e1ULL},
        {"dema", 0x6a31d9c0cc379ddcULL},
        {"eom", 0x1597bdc6be0a5eb5ULL},
        {"efi", 0xafb3bd0425fd54a7ULL},
        {"ema_cross", 0xdda9cc0e07aed95cULL},
        {"env", 0xcc44aad9110f490eULL},
        {"fisher", 0x93264b1d6dfc43d8ULL},
        {"hv", 0x50e8d2b8f1dcafebULL},
        {"hma", 0xed24a164b2c914ULL},
        {"ichimoku", 0x2ea93d40669764a4ULL},
        {"kc", 0xe8469268127ce9f0ULL},
        {"kvo", 0x5966f11be27b7188ULL},
        {"kst", 0x63d38561d1ccb98bULL},
        {"lsma", 0x167ecc3735e49b8fULL},
        {"linreg_channel", 0xcd6c881c3eb8cbb4ULL},
        {"ma_cross", 0x336f56afd52f3f9ULL},
        {"macd", 0xe98ae6c67b020aa8ULL},
        {"majority_rule", 0xb434b39166efd7d6ULL},
        {"mass", 0x32fbaf988a6947b6ULL},
        {"mcginley", 0x71706b12e0a3392fULL},
        {"median", 0xcb26f6768bdb2541ULL},
        {"mom", 0x13f576178edbbd22ULL},
        {"mfi", 0x9cc34b5d70fcb632ULL},
        {"moon", 0x948906b2211130d5ULL},
        {"kama", 0xf05216598f2ee3a3ULL},
        {"ma_channel", 0xbd4f653f911850d0ULL},
        {"ema", 0x9d9822be777d8cb3ULL},
        {"hamming", 0xf430eac9caf508b4ULL},
        {"ma_ribbon", 0x1c73e1746125fae9ULL},
        {"sma", 0x1b7a7ad20d00b377ULL},
        {"wma", 0x64f4b9edd1401ca3ULL},
        {"net_volume", 0xb542d93671baaee8ULL},
        {"obv", 0x2c253a25d748982cULL},
        {"psar", 0xca9b393e24a28c6aULL},
        {"pivots_hl", 0xcc8b852b534212b0ULL},
        {"pivots_std", 0x33f331ccd8ecd088ULL},
        {"ppo", 0xea107b0f17254457ULL},
        {"pvt", 0xea376f0bfcc48f4cULL},
        {"rci", 0x23dbf5dacb538da5ULL},
        {"roc", 0xf94d49b99f95128ULL},
        {"rci_ribbon", 0xf87436a90fac5d5eULL},
        {"rsi", 0x73b21d5d9a72ee4bULL},
        {"rvgi", 0xf7a8abd19b1097c5ULL},
        {"rvi", 0xa4e0a52c8580fb02ULL},
        {"seasonality", 0x7682197c073d5dfbULL},
        {"vpsv", 0x7682197c073d5dfbULL},
        {"smi_ergodic", 0x93daa03fbc05bb74ULL},
        {"smi_ergodic_osc", 0x229641ce237c2297ULL},
        {"smma", 0x803b979cb9aa0e7bULL},
        {"stdev", 0xc26cf6590412e797ULL},
        {"stderr", 0x921269fd3090c194ULL},
        {"stderr_bands", 0x6ce6e8c87e77734ULL},
        {"stoch", 0x2003b1a1962b5077ULL},
        {"smi", 0x2ef90572f371debdULL},
        {"stochrsi", 0xf49ff330201e7d46ULL},
        {"supertrend", 0x50d1c69fa430b3a5ULL},
        {"twap", 0x691398ede8072779ULL},
        {"sessions", 0xc93a4fd8e43b1ca7ULL},
        {"trend_strength", 0x94d74142a778a062ULL},
        {"tema", 0xd6c491356042cb24ULL},
        {"trix", 0xfe7284fb69072a88ULL},
        {"tsi", 0xe3437ba410ce45e8ULL},
        {"uo", 0xa435a1b58fe38870ULL},
        {"vap", 0x7682197c073d5dfbULL},
        {"volatility_stop", 0xba85d54bf62485f4ULL},
        {"volume", 0xb9e95582f108c051ULL},
        {"vosc", 0x93b7e7e38e4d1398ULL},
        {"vpvr", 0x7682197c073d5dfbULL},
        {"vwma", 0xe3cbd61708c4e673ULL},
        {"vortex", 0x61a60bf09195acb6ULL},
        {"vwap", 0xca46f33427d18a2bULL},
        {"willr", 0x3d16958ecbdd0d7aULL},
        {"alligator", 0x276a824c6d122bbeULL},
        {"fractals", 0x33e05cf65014986dULL},
        {"woodies_cci", 0xbfead59ddfa7848fULL},
        {"zigzag", 0x1045612b70870228ULL},
    };
    return digests;
}

}  // namespace orv::bench
