// The shared JSON conventions: number and string texts, the strict reader's
// messages and positions, records in object and array form, enumerations and
// in-memory values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/json_read.hpp"
#include "base/json_value.hpp"
#include "base/json_write.hpp"
#include "base/unreadable.hpp"

namespace orv::base::json {
namespace {

// A record with one field of each kind of need, for the generic machinery.
enum class Shade : std::uint8_t { Light, Dark, Dim };
// Listed in the order of the enumerators. The same order shows in the unknown variant message,
// which the failing cases below compare word for word.
constexpr std::string_view shade_names[] = {"Light", "Dark", "Dim"};
// The argument's value is not used: its type alone picks this overload for Shade.
constexpr std::span<const std::string_view> variant_names(Shade) { return shade_names; }

// The initial values matter to the tests: a text without "level" reads as 5.0, which is what the
// first case of RecordsThatRead expects.
struct Probe {
    std::uint32_t count = 0;
    Shade shade = Shade::Light;
    double level = 5.0;
    std::optional<std::string> note;
    // Compares doubles with ==, so -0.0 equals 0.0 and a NaN level equals nothing, itself
    // included.
    bool operator==(const Probe&) const = default;
};

// The order here is the order of the array form, of the written text and of the missing field
// check: {} is refused for count, not for shade. A Default field may be absent but not null; an
// Optional one may be either and then holds nothing.
constexpr Field<Probe> probe_fields[] = {
    field<&Probe::count>("count"),
    field<&Probe::shade>("shade"),
    field<&Probe::level>("level", Need::Default),
    field<&Probe::note>("note", Need::Optional),
};
// The name given here is the one that messages quote, as in "expected struct Probe with 4
// elements".
constexpr Record<Probe> probe_record{"struct Probe", probe_fields};

// Reading and writing go through the same probe_record, so names and order cannot drift apart
// between the two.
bool read_json(Reader& r, Probe& p) { return read_record(r, p, probe_record); }
void write_json(Writer& w, const Probe& p) { write_record(w, p, probe_record); }

// Gives a fixed text for a record that did read, so a failing case that unexpectedly succeeds
// shows up as a plain text mismatch and error() is not called on a result holding a value.
std::string error_of(const Result<Probe>& r) { return r ? std::string("<read>") : r.error().message; }

// Pins where the layout changes for doubles: 1e15 is still written out and 1e16 takes an exponent;
// 0.00001 is written out and 0.000001 becomes 1e-6. Whole numbers keep ".0", so they read back as
// floating point, and the sign of -0.0 stays. JSON has no text for NaN or infinity, so these
// become null.
TEST(JsonWrite, FloatTexts) {
    struct Case {
        double v;
        const char* f64;
    } cases[] = {
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {2.5e20, "2.5e+20"},
        {2.5e300, "2.5e+300"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0, "1.0"},
        {100.0, "100.0"},
        {0.25, "0.25"},
        {-3.0, "-3.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456.789, "123456.789"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_f64(out, c.v);
        EXPECT_EQ(out, c.f64) << c.f64;
    }
}

// The limits differ from those for doubles: 1e12f is written out and 1e13f is not, while 1e-6f is
// written out and 1e-7f is not. The digits have to be the shortest for a float: 0.35f widened to a
// double first would come out as 0.3499999940395355.
TEST(JsonWrite, Float32Texts) {
    struct Case {
        float v;
        const char* text;
    } cases[] = {
        {0.35f, "0.35"}, {3.0f, "3.0"},   {1e12f, "1000000000000.0"}, {1e13f, "1e+13"}, {1e-6f, "0.000001"},
        {1e-7f, "1e-7"}, {-0.0f, "-0.0"}, {std::nanf(""), "null"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_f32(out, c.v);
        EXPECT_EQ(out, c.text) << c.text;
    }
}

TEST(JsonWrite, StringEscapes) {
    struct Case {
        std::string in;
        const char* out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f/é€😀", "\"\x7f/é€😀\""},
    };
    for (const auto& c : cases) {
        std::string out;
        append_string(out, c.in);
        EXPECT_EQ(out, c.out);
    }
}

TEST(JsonWrite, PrettyLayout) {
    Value v = Value::object();
    // The keys are set out of order on purpose: zeta, alpha, mid come out as alpha, mid, zeta,
    // because a Value object writes its keys sorted.
    v.set("zeta", Value::array());
    v.set("alpha", 1);
    Value inner = Value::array();
    inner.push(1.5);
    inner.push(Value::object());
    v.set("mid", inner);
    v.set("alpha", 2);  // a key set twice keeps the later value
    EXPECT_EQ(to_compact(v), R"({"alpha":2,"mid":[1.5,{}],"zeta":[]})");
    // Two spaces per level, and an empty array or object stays on one line as [] or {} even in
    // pretty text.
    EXPECT_EQ(to_pretty(v), "{\n  \"alpha\": 2,\n  \"mid\": [\n    1.5,\n    {}\n  ],\n  \"zeta\": []\n}");
    // A direct record keeps its declaration order in pretty text too.
    Probe p{3, Shade::Dark, std::nan(""), "x"};
    // The NaN level is written as null. Such a text does not read back into a Probe, as a null
    // level is refused in RecordsThatFail.
    EXPECT_EQ(to_pretty_json(p),
              "{\n  \"count\": 3,\n  \"shade\": \"Dark\",\n  \"level\": null,\n  \"note\": \"x\"\n}");
}

// Covers the freedom a reader allows: keys in any order, an unknown key skipped with all that is
// nested in it, a variant as a name or as {"Dim":null}, the array form with spaces around its
// parts, and a surrogate pair read as one character. The count 4294967295 is the largest that a
// u32 holds.
TEST(JsonRead, RecordsThatRead) {
    struct Case {
        const char* text;
        Probe want;
    } cases[] = {
        {R"({"count":4,"shade":"Dark"})", {4, Shade::Dark, 5.0, std::nullopt}},
        {R"({"shade":"Dark","count":4,"extra":[1,{"deep":[]}],"level":2})", {4, Shade::Dark, 2.0, std::nullopt}},
        {R"({"count":4,"shade":{"Dim":null},"note":null})", {4, Shade::Dim, 5.0, std::nullopt}},
        {R"( [ 7 , "Light" , 1.5e2 , "n" ] )", {7, Shade::Light, 150.0, "n"}},
        {R"({"count":0,"shade":"Light","note":"a\u00e9\ud83d\ude00\/"})", {0, Shade::Light, 5.0, "aé😀/"}},
        {R"({"count":4294967295,"shade":"Dark","level":-0})", {4294967295u, Shade::Dark, -0.0, std::nullopt}},
    };
    for (const auto& c : cases) {
        auto got = from_json<Probe>(c.text);
        ASSERT_TRUE(got) << c.text << ": " << got.error().message;
        // The -0 case passes with either sign here, since == does not tell the two zeros apart;
        // JsonRoundTrip checks the sign by its text.
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

// Columns count the bytes taken so far on the line, so empty input is at column 0. A repeated key
// is told right after its closing quote: {"count":1,"count" is 18 bytes, hence column 18. A wrong
// number is told after its last digit, a wrong sequence before its bracket is taken: {"count": is
// 9 bytes, hence column 9. Bytes that are no UTF-8 are told at the closing quote, column 21, not
// at the byte itself in column 20.
TEST(JsonRead, RecordsThatFail) {
    // Some rules are easy to miss here. [4,"Dark"] has two elements but is told as length 3,
    // because the defaulted level counts as filled and the note after it does not. 1e3 is refused
    // for a u32 although it is whole, as an exponent makes it floating point. 0.5e309 is 5e308 and
    // so beyond the largest double, however small its leading digits look.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {"{}", "missing field `count` at line 1 column 2"},
        {R"({"shade":"Dark"})", "missing field `count` at line 1 column 16"},
        {R"({"count":1})", "missing field `shade` at line 1 column 11"},
        {R"({"count":1,"count":1,"shade":"Dark"})", "duplicate field `count` at line 1 column 18"},
        {"[4]", "invalid length 1, expected struct Probe with 4 elements at line 1 column 3"},
        {R"([4,"Dark"])", "invalid length 3, expected struct Probe with 4 elements at line 1 column 10"},
        {R"([4,"Dark",1,null,5])", "trailing characters at line 1 column 18"},
        {R"({"count":1,"shade":"Dusk"})",
         "unknown variant `Dusk`, expected one of `Light`, `Dark`, `Dim` at line 1 column 25"},
        {R"({"count":1,"shade":5})", "expected value at line 1 column 20"},
        {R"({"count":1,"shade":{"Dark":1}})", "invalid type: integer `1`, expected unit at line 1 column 28"},
        {R"({"count":1,"shade":{"Dark":null,"x":1}})", "expected value at line 1 column 31"},
        {R"({"count":null,"shade":"Dark"})", "invalid type: null, expected u32 at line 1 column 13"},
        {R"({"count":1.5})", "invalid type: floating point `1.5`, expected u32 at line 1 column 12"},
        {R"({"count":1e3})", "invalid type: floating point `1000.0`, expected u32 at line 1 column 12"},
        {R"({"count":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 11"},
        {R"({"count":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 19"},
        {R"({"count":"4"})", "invalid type: string \"4\", expected u32 at line 1 column 12"},
        {R"({"count":true})", "invalid type: boolean `true`, expected u32 at line 1 column 13"},
        {R"({"count":[1]})", "invalid type: sequence, expected u32 at line 1 column 9"},
        {R"({"count":1,"shade":"Dark","level":"x"})", "invalid type: string \"x\", expected f64 at line 1 column 37"},
        {R"({"count":1,"shade":"Dark","level":null})", "invalid type: null, expected f64 at line 1 column 38"},
        {R"({"count":1,"shade":"Dark","note":5})", "invalid type: integer `5`, expected a string at line 1 column 34"},
        {"5", "invalid type: integer `5`, expected struct Probe at line 1 column 1"},
        {R"("x")", "invalid type: string \"x\", expected struct Probe at line 1 column 3"},
        {R"({"count":1,"shade":"Dark"} x)", "trailing characters at line 1 column 28"},
        {R"({"count":1,)", "EOF while parsing a value at line 1 column 11"},
        {R"({"count":1)", "EOF while parsing an object at line 1 column 10"},
        {R"({"count":1 "shade")", "expected `,` or `}` at line 1 column 12"},
        {R"({"count" 1})", "expected `:` at line 1 column 10"},
        {R"({count:1})", "key must be a string at line 1 column 2"},
        {R"({"count":1,})", "trailing comma at line 1 column 12"},
        {R"({"count":01})", "invalid number at line 1 column 11"},
        {R"({"count":-x})", "invalid number at line 1 column 11"},
        {R"({"count":1.})", "invalid number at line 1 column 12"},
        {R"({"count":1,"shade":"Dark","level":1e400})", "number out of range at line 1 column 39"},
        {R"({"count":1,"shade":"Dark","level":0.5e309})", "number out of range at line 1 column 41"},
        {R"({"count":1,"shade":"Dark","level":-0.0001e313})", "number out of range at line 1 column 45"},
        {R"({"count":nul})", "expected ident at line 1 column 13"},
        {R"({"count":1,"shade":"Da)", "EOF while parsing a string at line 1 column 22"},
        {R"({"count":1,"shade":"D\qrk"})", "invalid escape at line 1 column 23"},
        {"{\"count\":1,\"shade\":\"D\tark\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 22"},
        {R"({"count":1,"note":"\ude00"})", "lone leading surrogate in hex escape at line 1 column 25"},
        {R"({"count":1,"note":"\ud83dx"})", "unexpected end of hex escape at line 1 column 26"},
        {R"({"count":1,"note":"\ud83d\u0041"})", "lone leading surrogate in hex escape at line 1 column 31"},
        {"{\"count\":1,\"note\":\"\xff\"}", "invalid unicode code point at line 1 column 21"},
        {R"({"count":1,"extra":[1,2,})", "expected value at line 1 column 25"},
        {R"({"count":1,"extra":[1 2]})", "expected `,` or `]` at line 1 column 23"},
        {"{\"count\":1,\n\"shade\":\"x\"}",
         "unknown variant `x`, expected one of `Light`, `Dark`, `Dim` at line 2 column 11"},
    };
    // Compares the whole message, position included, so a change of wording or of the place where
    // the reader stops fails here.
    for (const auto& c : cases) EXPECT_EQ(error_of(from_json<Probe>(c.text)), c.message) << c.text;
}

TEST(JsonRead, NestingLimit) {
    // 127 levels read; the 128th is refused. Skipped values are not counted.
    auto nested = [](int n) { return std::string(std::size_t(n), '[') + std::string(std::size_t(n), ']'); };
    EXPECT_TRUE(parse_value(nested(127)));
    auto deep = parse_value(nested(128));
    ASSERT_FALSE(deep);
    // Each level is one byte, so the column equals the depth: the reader stops at the bracket that
    // goes too deep and does not look at the rest.
    EXPECT_EQ(deep.error().message, "recursion limit exceeded at line 1 column 128");
    std::string skipped = R"({"count":1,"shade":"Dark","extra":)" + nested(5000) + "}";
    EXPECT_TRUE(from_json<Probe>(skipped));
}

// The values sit at the edges, such as the largest double and the smallest subnormal one. They are
// compared exactly, not nearly: the written digits must lead back to the same number.
TEST(JsonRead, FloatsRoundTrip) {
    const double values[] = {0.1,
                             1.0 / 3.0,
                             1e-300,
                             6.02214076e23,
                             -2.2250738585072014e-308,
                             123456789012.5,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min()};
    for (double v : values) {
        std::string text;
        append_f64(text, v);
        auto back = from_json<double>(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, v) << text;
    }
    // A float is written with digits that are enough for a float only, so it has to be read back
    // as a float. The largest finite one and the smallest subnormal one are among these.
    for (float f : {0.35f, 1.0f / 3.0f, 3.4028235e38f, 1e-45f, 7.0e-8f}) {
        std::string text;
        append_f32(text, f);
        auto back = from_json<float>(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, f) << text;
    }
}

// The counterpart to "number out of range": a value too small for a double becomes zero and is no
// error. A zero with a huge exponent, such as 0e400, is zero too, so the exponent alone must not
// decide. The comparison accepts either sign of zero.
TEST(JsonRead, TooSmallNumbersReadAsZero) {
    for (const char* text : {"1e-400", "0.5e-330", "-0.00001e-320", "0.0e999", "0e400"}) {
        auto v = from_json<double>(text);
        ASSERT_TRUE(v) << text;
        EXPECT_EQ(*v, 0.0) << text;
    }
}

TEST(JsonRead, IntegerRanges) {
    // An empty optional means that the type refuses the text. The message is checked for i64
    // alone; for u64 the test looks at success and value.
    struct Case {
        const char* text;
        std::optional<std::int64_t> i64;
        std::optional<std::uint64_t> u64;
        const char* i64_error;
    } cases[] = {
        {"9223372036854775807", INT64_MAX, 9223372036854775807ull, ""},
        {"-9223372036854775808", INT64_MIN, std::nullopt, ""},
        {"9223372036854775808", std::nullopt, 9223372036854775808ull,
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
        {"18446744073709551616", std::nullopt, std::nullopt,
         "invalid type: floating point `18446744073709552000.0`, expected i64 at line 1 column 20"},
        {"14.0", std::nullopt, std::nullopt, "invalid type: floating point `14.0`, expected i64 at line 1 column 4"},
    };
    for (const auto& c : cases) {
        auto i = from_json<std::int64_t>(c.text);
        if (c.i64) {
            ASSERT_TRUE(i) << c.text;
            EXPECT_EQ(*i, *c.i64);
        } else {
            ASSERT_FALSE(i) << c.text;
            EXPECT_EQ(i.error().message, c.i64_error);
        }
        auto u = from_json<std::uint64_t>(c.text);
        EXPECT_EQ(u.has_value(), c.u64.has_value()) << c.text;
        // The check above does not stop the test on a mismatch, so both sides are looked at before
        // either is dereferenced.
        if (u && c.u64) {
            EXPECT_EQ(*u, *c.u64);
        }
    }
}

// Too few elements are told at the closing bracket, too many at the first element that has no
// place: after six values and their commas the seventh starts at column 32.
TEST(JsonRead, FixedArraysAndMaps) {
    using Six = std::array<bool, 6>;
    auto five = from_json<Six>("[true,true,true,true,true]");
    ASSERT_FALSE(five);
    EXPECT_EQ(five.error().message, "invalid length 5, expected an array of length 6 at line 1 column 26");
    auto seven = from_json<Six>("[true,true,true,true,true,true,true]");
    ASSERT_FALSE(seven);
    EXPECT_EQ(seven.error().message, "trailing characters at line 1 column 32");
    using Pairs = std::vector<std::pair<std::string, std::uint64_t>>;
    auto pairs = from_json<Pairs>(R"([["Claude",3],["Codex",0]])");
    ASSERT_TRUE(pairs);
    // A pair is written as an array of two and the pairs keep their order, so the text comes back
    // byte for byte.
    EXPECT_EQ(to_json(*pairs), R"([["Claude",3],["Codex",0]])");
    auto short_pair = from_json<Pairs>(R"([["Claude"]])");
    ASSERT_FALSE(short_pair);
    EXPECT_EQ(short_pair.error().message, "invalid length 1, expected a tuple of size 2 at line 1 column 11");
    auto long_pair = from_json<Pairs>(R"([["Claude",1,2]])");
    ASSERT_FALSE(long_pair);
    EXPECT_EQ(long_pair.error().message, "trailing characters at line 1 column 14");
    // A map lets a repeated key replace the earlier value, while a record refuses it as a
    // duplicate field.
    auto map = from_json<std::map<std::string, std::int64_t>>(R"({"a":1,"b":2,"a":3})");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->at("a"), 3);
    EXPECT_EQ(map->size(), 2u);
}

// The texts must already be as the writer makes them, without spaces, with fields in declared
// order and "note":null written out for an absent note; otherwise the bytes would differ although
// the reading was right.
TEST(JsonRoundTrip, SameBytes) {
    const char* docs[] = {
        R"({"count":4,"shade":"Dark","level":5.0,"note":null})",
        R"({"count":0,"shade":"Dim","level":1e-7,"note":"tab\tquote\"uni é \u0001"})",
        R"({"count":4294967295,"shade":"Light","level":-0.0,"note":""})",
    };
    for (const char* d : docs) {
        auto p = from_json<Probe>(d);
        ASSERT_TRUE(p) << d << ": " << p.error().message;
        EXPECT_EQ(to_json(*p), d);
    }
    auto sorted = parse_value(R"({"b":1,"a":{"d":2,"c":3},"b":4})");
    ASSERT_TRUE(sorted);
    // Keys are sorted at each level, and the second "b" has replaced the first.
    EXPECT_EQ(to_compact(*sorted), R"({"a":{"c":3,"d":2},"b":4})");
    // The keys stand in sorted order here, as parse_value does not keep the order of the text.
    // 18446744073709551615 must stay an integer: as a double it would lose its last digits.
    const char* values[] = {
        R"({"a":[1,-2,3.5,null,true,"x"],"b":{"c":{}},"d":18446744073709551615})",
        R"([])",
        R"(-0.0)",
    };
    for (const char* d : values) {
        auto v = parse_value(d);
        ASSERT_TRUE(v) << d;
        EXPECT_EQ(to_compact(*v), d);
    }
}

// A string reads the same wherever in it, and at whatever alignment, an
// escape, a character of several bytes or a byte it may not hold stands:
// long runs of plain bytes are passed over a word at a time.
TEST(JsonRead, StringsReadTheSameAtEveryPlace) {
    struct Piece {
        std::string text;                 // as it stands in the JSON text
        std::optional<std::string> read;  // what it reads as; nothing: the text is refused
    };
    // The refused pieces are raw control bytes and bytes that are no UTF-8: 0xFF, a lead byte
    // without its second byte, and ED A0 80, which would encode a surrogate. 0x7F is no control
    // character to JSON and is read as it stands.
    const Piece pieces[] = {
        {"\\\"", "\""},
        {"\\\\", "\\"},
        {"\\n", "\n"},
        {"\\/", "/"},
        {"\\u00e9", "\xC3\xA9"},
        {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"\x7F", "\x7F"},
        {"\x01", std::nullopt},
        {"\x1F", std::nullopt},
        {"\t", std::nullopt},
        {"\xFF", std::nullopt},
        {"\xC3", std::nullopt},
        {"\xED\xA0\x80", std::nullopt},
    };
    // Up to 17 bytes before and 9 after move the piece across more than two words of eight bytes,
    // with and without a full word following it. That makes 18 * 10 = 180 texts for each piece.
    for (const Piece& piece : pieces)
        for (std::size_t before = 0; before <= 17; ++before)
            for (std::size_t after = 0; after <= 9; ++after) {
                const std::string head(before, 'a'), tail(after, 'z');
                // The second string repeats the head alone, so a reader that left the first string
                // at the wrong place would show it in the second.
                const std::string text = "[\"" + head + piece.text + tail + "\",\"" + head + "\"]";
                SCOPED_TRACE(text);
                const auto v = parse_value(text);
                ASSERT_EQ(v.has_value(), piece.read.has_value());
                // A refused text has no value to look into, and the check above has already told
                // that the refusal was expected.
                if (!v) continue;
                ASSERT_TRUE(v->is_array() && v->as_array().size() == 2u);
                EXPECT_EQ(v->as_array()[0].as_string(), head + *piece.read + tail);
                EXPECT_EQ(v->as_array()[1].as_string(), head);
            }
}

TEST(JsonValue, ReadsRecordsFromParsedValues) {
    auto v = parse_value(R"({"shade":"Dark","count":2})");
    ASSERT_TRUE(v);
    // The lambda picks the Probe overload of read_json, which a bare function name would leave
    // open.
    auto p = read_from_value<Probe>(*v, [](Reader& r, Probe& out) { return read_json(r, out); });
    ASSERT_TRUE(p);
    EXPECT_EQ(p->count, 2u);
    auto bad = read_from_value<Probe>(Value(5), [](Reader& r, Probe& out) { return read_json(r, out); });
    ASSERT_FALSE(bad);
    // The same refusal as for the text 5, but without line and column, since a value in memory has
    // no place in a text.
    EXPECT_EQ(bad.error().message, "invalid type: integer `5`, expected struct Probe");
}

TEST(Unreadable, KeepsTheTextThatDidNotRead) {
    auto read = [](std::string_view t) { return from_json<Probe>(t); };
    Probe fallback{9, Shade::Dim, 1.0, std::nullopt};
    // No text at all is the normal first start: the fallback is used and nothing is reported as
    // unreadable.
    auto none = load_or<Probe>(std::nullopt, read, fallback);
    EXPECT_EQ(none.value, fallback);
    EXPECT_FALSE(none.unreadable);
    auto good = load_or<Probe>(std::string_view(R"({"count":1,"shade":"Dark"})"), read, fallback);
    EXPECT_EQ(good.value.count, 1u);
    EXPECT_FALSE(good.unreadable);
    // A text that is there but does not read gives the fallback as well, and also hands back the
    // text and the error, so that the caller can keep it before something is written over it.
    auto bad = load_or<Probe>(std::string_view("{\"count\":"), read, fallback);
    EXPECT_EQ(bad.value, fallback);
    ASSERT_TRUE(bad.unreadable);
    EXPECT_EQ(bad.unreadable->text, "{\"count\":");
    EXPECT_EQ(bad.unreadable->error, "EOF while parsing a value at line 1 column 9");
    EXPECT_EQ(set_aside_key("screener"), "screener.bad");
    EXPECT_EQ(
        unreadable_log_text("screener", *bad.unreadable),
        "screener couldn't be read (EOF while parsing a value at line 1 column 9); its text is kept as screener.bad");
}

}  // namespace
}  // namespace orv::base::json
