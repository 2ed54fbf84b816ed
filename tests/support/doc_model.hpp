// A second, plain account of the stored documents' format, for the generated
// checks of their readers: JSON text read and written by the format's own
// rules, each document described by the field table of its records, and a
// slow, obvious reader of those tables. A stored document, damaged anywhere,
// must read in the program as this reader reads it, or be refused in words.
//
// It shares no code with the program's reader: what it knows of a document
// is its table here, written from the format, with the few rules the program
// keeps beyond the format (a float stored as null read as a value, a bound)
// named where they are added.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::test::doc {

// One JSON value as the format reads it: a number keeps the text it was
// written with, an object its members in order, a key twice included.
struct Json {
    enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool flag = false;
    std::string text;               // a number as written, or a string's content (UTF-8)
    std::vector<Json> items;        // an array's elements, or an object's values
    std::vector<std::string> keys;  // an object's keys, beside its values
    friend bool operator==(const Json&, const Json&) = default;

    // Defined with the model, which is optimised: an inline copy would be
    // the one the linker keeps from the first (unoptimised) test file, and
    // copying and freeing values is most of the model's time.
    Json();
    Json(const Json&);
    Json(Json&&) noexcept;
    Json& operator=(const Json&);
    Json& operator=(Json&&) noexcept;
    ~Json();
};

// A shrunk case shows a value as its text.
void showValue(const Json& v, std::ostream& os);

Json null_value();
Json boolean_value(bool b);
Json number_value(std::string text);
Json string_value(std::string text);
Json array_value(std::vector<Json> items);
Json object_value(std::vector<std::pair<std::string, Json>> members);
// A value written in JSON, for the tables' defaults.
Json json_of(std::string_view text);

// The text as one JSON value (white space around it), or why it is none.
std::expected<Json, std::string> parse_json(std::string_view text);
// The compact text the format writes for `v`.
std::string json_text(const Json& v);
// A float as the format writes it: the shortest digits that read back, in
// fixed notation for decimal exponents -5..15 (32-bit: -6..12); "null" when
// it is not finite.
std::string f64_text(double v);
std::string f32_text(float v);

// Numbers without fraction or exponent, and their value (none past 38 digits).
bool is_integer_text(std::string_view number);
std::optional<__int128> integer_value(std::string_view number);
std::string integer_text(__int128 v);

// What reading a value gives: the value as the writer writes it again, or
// the reason it is refused. A read the program may also refuse (a bound or a
// form the program keeps out on purpose) names why in `may_refuse`.
struct Read {
    std::optional<Json> value;
    std::string refused;
    std::string may_refuse;
};

struct Type;
using TypeRef = std::shared_ptr<const Type>;

enum class Need : std::uint8_t {
    Required,  // a missing key, or an array form too short for it, is refused
    Default,   // missing: the value `fallback`
    Optional,  // missing key: absent (null); the array form must hold it
};

struct Field {
    std::string key;
    TypeRef type;
    Need need = Need::Required;
    Json fallback;               // the value a missing `Default` field takes
    std::optional<Json> omit;    // the writer leaves the key out when the value is this
    bool never_written = false;  // read, but left out by the writer always
};

struct Variant {
    std::string name;
    TypeRef data;  // none: a unit variant
};

enum class Shape : std::uint8_t {
    Bool,
    Int,
    F64,
    F32,
    Text,
    Optional,
    List,
    Array,
    Map,
    Record,
    Enum,
    Tuple,
    Any,
    Untagged,
    Custom
};

class Reader;

struct Type {
    Shape shape = Shape::Any;
    __int128 lo = 0, hi = 0;                           // Int
    TypeRef inner;                                     // Optional, List, Array, Map
    std::size_t length = 0;                            // Array
    std::vector<Field> fields;                         // Record
    bool object_only = false;                          // Record: no array form
    std::vector<Variant> variants;                     // Enum
    std::vector<TypeRef> items;                        // Tuple; Untagged (tried in order)
    std::optional<Json> null_reads;                    // a program's rule: null reads as this value
    std::function<Read(const Json&, Reader&)> custom;  // Custom
    // After a read: a bound or a normalisation the format or the program keeps.
    std::function<void(Read&)> after;
    // Makes a value the program could have saved (else one of the shape's).
    std::function<Json()> make;
};

TypeRef boolean();
TypeRef integer(__int128 lo, __int128 hi);
TypeRef u8();
TypeRef u16();
TypeRef u32();
TypeRef u64();
TypeRef i64();
TypeRef f64();
TypeRef f32();
TypeRef text();
TypeRef optional(TypeRef inner);
TypeRef list(TypeRef inner);
TypeRef array(TypeRef inner, std::size_t length);
TypeRef map(TypeRef inner);
TypeRef record(std::vector<Field> fields);
TypeRef enumeration(std::vector<Variant> variants);
TypeRef units(const std::vector<std::string>& names);
TypeRef tuple(std::vector<TypeRef> items);
TypeRef any_json();
TypeRef untagged(std::vector<TypeRef> alternatives);
TypeRef custom(std::function<Read(const Json&, Reader&)> read, std::function<Json()> make);
// A copy of `t` changed by `change`.
TypeRef adjusted(const TypeRef& t, const std::function<void(Type&)>& change);
// A rule of the program beyond the format: a float written as null (it was
// not finite) reads as `value`.
TypeRef null_reads_as(const TypeRef& t, std::string_view value);
// A record whose object form is its only form.
TypeRef object_only(TypeRef t);

Field required(std::string key, TypeRef type);
Field defaulted(std::string key, TypeRef type, std::string_view fallback_json);
Field optional_field(std::string key, TypeRef type);
// A field the writer leaves out when it holds its default.
Field left_out_at_default(std::string key, TypeRef type, std::string_view fallback_json);
// A field the reader takes and the writer never writes.
Field read_only_field(std::string key, TypeRef type, std::string_view fallback_json);
// The member the writer writes for `f` holding `v`: none where it leaves it out.
void put_field(std::vector<std::pair<std::string, Json>>& out, const Field& f, Json v);

// Reads JSON values by the tables, counting the nesting as the format does.
class Reader {
public:
    Read read(const Type& t, const Json& v);
    int depth = 0;
};

// The whole text as one document of `t`.
Read read_document(const TypeRef& t, std::string_view text);

// Inside a property: a value of `t` the program could have saved, as the
// writer writes it.
Json generate(const TypeRef& t);

// Inside a property: the texts `text` (a document of `t`) becomes when
// damaged at a generated place: a bit flipped or a cut at a byte, or a member
// changed, left out, given twice or added, or its value swapped for another.
std::vector<std::string> generated_damage(const TypeRef& t, const Json& doc, int places);

// A document of the program: its reader, and its writer of what was read.
// The error is the reader's words.
using ProgramReadWrite = std::function<std::expected<std::string, std::string>(std::string_view)>;

// Inside a property: generates a document of `t`, which the program must
// read and write back as written; then every generated damage of it must be
// refused by the program in words, or read as `t` reads it, and a read the
// model refuses must be refused.
void check_stored_document(const TypeRef& t, const ProgramReadWrite& program, int places = 24);
// The same for one given text.
void check_damaged_text(const TypeRef& t, const ProgramReadWrite& program, const std::string& text);

// Whether the program's answer to `text` is the model's: empty when it is,
// else what differs, in words. A read must be the model's exactly: what the
// program writes of it is the text the model writes of its own read.
std::string program_differs(const TypeRef& t, const ProgramReadWrite& program, const std::string& text);

}  // namespace orv::test::doc
