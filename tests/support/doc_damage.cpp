// Generated stored documents and their damaged copies, held to the model of
// the format: what the program reads of each must be what the model reads.
#include "tests/support/doc_model.hpp"

#include "tests/support/generated_docs.hpp"

#include <rapidcheck.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace orv::test::doc {

// ---------------------------------------------------------------- generating

namespace {

Json generate_raw(const Type& t, int depth);

// Draws an integer for a table's bounds, leaning on the edges: of five equal choices one is zero,
// one the lower bound, one the upper. Working in __int128 lets the same code hold both the signed
// 64-bit minimum and the unsigned 64-bit maximum.
Json generated_int(const Type& t) {
    const __int128 lo = t.lo, hi = t.hi;
    // Brings a drawn number inside the bounds, so zero for a type of 5..9 becomes 5. Without it
    // the model would refuse many generated documents and generate() would discard them.
    const auto clamp = [&](__int128 v) { return std::max(lo, std::min(hi, v)); };
    switch (*gen_any_of(5)) {
        case 0: return number_value(integer_text(clamp(0)));
        case 1: return number_value(integer_text(lo));
        case 2: return number_value(integer_text(hi));
        case 3: return number_value(integer_text(clamp(*rc::gen::inRange<std::int64_t>(-1000, 100'000))));
        default: {
            // A type whose upper bound lies past the signed 64-bit maximum draws from the unsigned
            // range, since a signed draw could never reach its upper half. A narrow type such as
            // u8 mostly ends up at one of its bounds here, after the clamp.
            const __int128 v = hi > std::numeric_limits<std::int64_t>::max()
                                   ? __int128(*rc::gen::arbitrary<std::uint64_t>())
                                   : __int128(*rc::gen::arbitrary<std::int64_t>());
            return number_value(integer_text(clamp(v)));
        }
    }
}

double generated_float() {
    // Several of these sit where the written form changes: f64_text gives 1e15 as
    // 1000000000000000.0 but 1e16 as 1e+16, and 1e-5 as 0.00001 but 1e-6 as 1e-6. Negative zero
    // and the smallest subnormal 5e-324 test the sign and the shortest digits.
    static const double special[] = {
        0.0,   -0.0,   1.0,     0.5,   -2.25,  1e16,       1e15,    1e-5,  1e-6, 0.1,
        100.0, 2.5e20, -1.5e-7, 1e300, 5e-324, 123456.789, -99.125, 1e-12, 3e8,  0.30000000000000004};
    switch (*gen_any_of(3)) {
        case 0: return special[*gen_any_of(std::size(special))];
        // Thousandths give floats with up to three decimals, -12345 becoming -12.345. The default
        // case gives whole floats, which must still be written with a trailing .0.
        case 1: return double(*rc::gen::inRange<std::int64_t>(-100'000'000, 100'000'001)) / 1000.0;
        default: return double(*rc::gen::inRange<std::int64_t>(-1'000'000, 1'000'001));
    }
}

// Makes free JSON for a place whose table sets no shape. Containers can be drawn at depths 0 to 2;
// from depth 3 the choice shrinks to the five scalar cases, which ends the recursion.
Json generated_any(int depth) {
    switch (*gen_any_of(depth > 2 ? 5 : 7)) {
        case 0: return null_value();
        case 1: return boolean_value(*rc::gen::arbitrary<bool>());
        case 2: return number_value(integer_text(*rc::gen::inRange<std::int64_t>(-1000, 1000)));
        case 3: return number_value(f64_text(generated_float()));
        case 4: return string_value(*gen_user_text());
        case 5: {
            std::vector<Json> items;
            for (std::size_t i = 0, n = *gen_any_of(3); i < n; ++i) items.push_back(generated_any(depth + 1));
            return array_value(std::move(items));
        }
        default: {
            // The map sorts the keys and drops repeats, which is also what free_json does when it
            // reads an object. The result therefore reads back without the note that a key was
            // given twice.
            std::map<std::string, Json> m;
            for (std::size_t i = 0, n = *gen_any_of(3); i < n; ++i)
                m.insert_or_assign(*gen_user_text(), generated_any(depth + 1));
            return object_value(std::vector<std::pair<std::string, Json>>(m.begin(), m.end()));
        }
    }
}

// Lists nest: the deeper, the shorter, so that a layout stays a page.
std::size_t generated_length(int depth) { return *gen_any_of(depth > 3 ? 2 : 4); }

// Builds a value by walking the type table, without keeping every rule of the format itself:
// generate() passes the result through the model afterwards. The type's own maker goes first, so a
// maker set on an ordinary shape replaces the generation by shape.
Json generate_raw(const Type& t, int depth) {
    if (t.make) return t.make();
    switch (t.shape) {
        case Shape::Bool: return boolean_value(*rc::gen::arbitrary<bool>());
        case Shape::Int: return generated_int(t);
        case Shape::F64: return number_value(f64_text(generated_float()));
        case Shape::F32: return number_value(f32_text(float(generated_float() / 1e6)));
        case Shape::Text: return string_value(*gen_user_text());
        case Shape::Optional:
            // One draw in three gives null; otherwise the inner type is generated at the same
            // depth, as an optional adds no nesting of its own.
            if (*gen_any_of(3) == 0) return null_value();
            return generate_raw(*t.inner, depth);
        case Shape::List: {
            std::vector<Json> items;
            for (std::size_t i = 0, n = generated_length(depth); i < n; ++i)
                items.push_back(generate_raw(*t.inner, depth + 1));
            return array_value(std::move(items));
        }
        case Shape::Array: {
            std::vector<Json> items;
            for (std::size_t i = 0; i < t.length; ++i) items.push_back(generate_raw(*t.inner, depth + 1));
            return array_value(std::move(items));
        }
        case Shape::Map: {
            // Equal random keys collapse into one entry, so the object may come out shorter than
            // the drawn length. Its members leave the map sorted by key, the order in which the
            // model writes a map.
            std::map<std::string, Json> m;
            for (std::size_t i = 0, n = generated_length(depth); i < n; ++i)
                m.insert_or_assign(*gen_user_text(), generate_raw(*t.inner, depth + 1));
            return object_value(std::vector<std::pair<std::string, Json>>(m.begin(), m.end()));
        }
        case Shape::Record: {
            std::vector<std::pair<std::string, Json>> members;
            // put_field decides whether the member is written at all, so a read-only field, or one
            // that equals its omitted default, is missing from the generated record just as it is
            // from what the model writes.
            for (const Field& f : t.fields) put_field(members, f, generate_raw(*f.type, depth + 1));
            return object_value(std::move(members));
        }
        case Shape::Enum: {
            // A variant without data is its bare name as a string; one with data is an object of a
            // single member, name to data. An enum needs at least one variant here, as the draw is
            // used as an index.
            const Variant& var = t.variants[*gen_any_of(t.variants.size())];
            if (!var.data) return string_value(var.name);
            return object_value({{var.name, generate_raw(*var.data, depth + 1)}});
        }
        case Shape::Tuple: {
            std::vector<Json> items;
            for (const TypeRef& i : t.items) items.push_back(generate_raw(*i, depth + 1));
            return array_value(std::move(items));
        }
        // Free JSON starts its own depth count at 0, whatever the depth of the place that holds
        // it.
        case Shape::Any: return generated_any(0);
        case Shape::Untagged: return generate_raw(*t.items[*gen_any_of(t.items.size())], depth);
        case Shape::Custom: break;
    }
    // Reached by a Custom type that has no maker, since types with one returned on the first line.
    // The exception points at a mistake in a table and not at a failed property.
    throw std::logic_error("a custom type without a maker");
}

// Every variant name and key the tables know: the likeliest words a damaged
// document holds in a wrong place.
void names_of(const Type& t, std::set<std::string>& out, std::set<const Type*>& seen) {
    // The set of visited types ends the walk when a type is reached a second time. That saves work
    // for shared types and keeps a table that refers back to itself from recursing without end.
    if (!seen.insert(&t).second) return;
    for (const Variant& v : t.variants) {
        out.insert(v.name);
        if (v.data) names_of(*v.data, out, seen);
    }
    for (const Field& f : t.fields) names_of(*f.type, out, seen);
    for (const TypeRef& i : t.items) names_of(*i, out, seen);
    if (t.inner) names_of(*t.inner, out, seen);
}

// Paths from the top of a value to each of its values.
void paths_of(const Json& v, std::vector<std::size_t>& at, std::vector<std::vector<std::size_t>>& out) {
    // Parents come before their children, and the first path is the empty one, the whole document.
    // For {"a":[1,2]} the paths are (), (0), (0,0) and (0,1); object members are addressed by
    // position and not by key.
    out.push_back(at);
    for (std::size_t i = 0; i < v.items.size(); ++i) {
        at.push_back(i);
        paths_of(v.items[i], at, out);
        // Taking the index off again leaves the shared path as it was on entry, so the next
        // sibling starts from the same prefix.
        at.pop_back();
    }
}

// Follows the first `upto` steps of a path: the full length gives the node, one less gives its
// parent. The pointer leads into `v` and is good until a list of items on the way to it is
// changed.
Json* node_at(Json& v, const std::vector<std::size_t>& path, std::size_t upto) {
    Json* n = &v;
    for (std::size_t i = 0; i < upto; ++i) n = &n->items[path[i]];
    return n;
}

// Values put where another kind or size belongs: the limits of the integer widths and their
// neighbours, floats too large or too small, whole numbers spelled as floats, and empty
// containers. json_of parses them and throws if one is not JSON, so an entry here must be well
// formed.
const char* const kHostileValues[] = {"null",
                                      "true",
                                      "false",
                                      "0",
                                      "-1",
                                      "1",
                                      "1.5",
                                      "-0",
                                      "-0.0",
                                      "255",
                                      "256",
                                      "65535",
                                      "65536",
                                      "2147483648",
                                      "4294967295",
                                      "4294967296",
                                      "9223372036854775807",
                                      "9223372036854775808",
                                      "-9223372036854775808",
                                      "-9223372036854775809",
                                      "18446744073709551615",
                                      "18446744073709551616",
                                      "1e400",
                                      "-1e400",
                                      "1e-400",
                                      "1e16",
                                      "3.0",
                                      "1E2",
                                      "\"\"",
                                      "\"x\"",
                                      "\"1D\"",
                                      "[]",
                                      "{}",
                                      "[null]",
                                      "{\"x\":null}"};

// One member or value of `doc` changed.
Json structurally_damaged(const Json& doc, const std::vector<std::string>& names) {
    std::vector<std::vector<std::size_t>> paths;
    std::vector<std::size_t> at;
    paths_of(doc, at, paths);
    // The root is among the paths, so the whole document can be hit too. It has no parent, which
    // is why the cases that work on a member test `parent` first; cases 2, 3 and 4 leave the
    // document unchanged there.
    const auto& path = paths[*gen_any_of(paths.size())];
    Json out = doc;
    // Both the node and its parent point into `out`, the copy to be returned. Inserting into or
    // erasing from the parent's items can invalidate `node`, so those cases change the parent last
    // and then leave the switch.
    Json& node = *node_at(out, path, path.size());
    Json* parent = path.empty() ? nullptr : node_at(out, path, path.size() - 1);
    const std::size_t index = path.empty() ? 0 : path.back();
    // Without names in the tables a plain x stands in, because an index cannot be drawn from an
    // empty list.
    const auto a_name = [&] { return names.empty() ? std::string("x") : names[*gen_any_of(names.size())]; };
    switch (*gen_any_of(10)) {
        case 0: node = json_of(kHostileValues[*gen_any_of(std::size(kHostileValues))]); break;
        case 1:
            if (node.kind == Json::Kind::Number) {
                static const char* const tails[] = {".0", "e0", "0", ".5"};
                switch (*gen_any_of(5)) {
                    case 4: {
                        // A whole number anywhere near a field's bounds, or
                        // around the ends of the integer kinds.
                        static const char* const ends[] = {
                            "255",        "256",        "65535",       "65536",
                            "2147483648", "4294967296", "-2147483649", "18446744073709551616"};
                        node.text = *gen_any_of(4) == 0 ? std::string(ends[*gen_any_of(std::size(ends))])
                                                        : std::to_string(*rc::gen::inRange(-300, 301));
                        break;
                    }
                    // Flips the sign in the text itself: 5 becomes -5, -5 becomes 5, and 0 becomes
                    // -0, which the model reads as an integer but lets the program refuse.
                    case 0: node.text = node.text.starts_with('-') ? node.text.substr(1) : "-" + node.text; break;
                    case 1:
                        // A whole number turns into a float of equal value, 12 into 12.0, which an
                        // integer field must refuse. One that already has a point or an exponent
                        // gets another digit: 1.5 becomes 1.51.
                        node.text = node.text.find_first_of(".eE") == std::string::npos ? node.text + tails[0]
                                                                                        : node.text + "1";
                        break;
                    // The tails turn 12 into 12.0, 12e0, 120 or 12.5. Zero with the tail 0 becomes
                    // 00, which is no JSON at all, so this damage can also end in a document that
                    // the parser refuses.
                    case 2: node.text = is_integer_text(node.text) ? node.text + tails[*gen_any_of(4)] : "7"; break;
                    default:
                        if (is_integer_text(node.text)) {
                            // One step up or down carries a value at a bound just past it, 255 to
                            // 256 for instance. Digits too long for integer_value give no number,
                            // and zero is used in their place.
                            const auto i = integer_value(node.text);
                            node.text = integer_text(i ? *i + (*rc::gen::arbitrary<bool>() ? 1 : -1) : 0);
                        } else {
                            node.text = "0";
                        }
                }
            } else if (node.kind == Json::Kind::Bool) {
                node.flag = !node.flag;
            } else if (node.kind == Json::Kind::String) {
                node.text = *gen_any_of(2) ? a_name() : node.text + "x";
            } else {
                node = string_value(a_name());
            }
            break;
        case 2:
            // Left out.
            if (parent) {
                // Keys and items are parallel vectors, so what is done to one at an index has to
                // be done to the other as well. A list has no keys, hence the test of the kind.
                parent->items.erase(parent->items.begin() + std::ptrdiff_t(index));
                if (parent->kind == Json::Kind::Object)
                    parent->keys.erase(parent->keys.begin() + std::ptrdiff_t(index));
            }
            break;
        case 3:
            // Given twice, the second time with another value.
            if (parent) {
                // The new value goes right behind the old one under the same key. A record must
                // refuse the repeated field, while a map or free JSON takes the later value, so
                // the two orders are not the same test.
                parent->items.insert(parent->items.begin() + std::ptrdiff_t(index) + 1,
                                     json_of(kHostileValues[*gen_any_of(std::size(kHostileValues))]));
                if (parent->kind == Json::Kind::Object)
                    parent->keys.insert(parent->keys.begin() + std::ptrdiff_t(index) + 1, parent->keys[index]);
            }
            break;
        case 4:
            // Given twice alike.
            if (parent) {
                // `node` is itself an element of the vector it is inserted into;
                // std::vector::insert has to cope with that, so no copy is made beforehand.
                parent->items.insert(parent->items.begin() + std::ptrdiff_t(index), node);
                if (parent->kind == Json::Kind::Object)
                    parent->keys.insert(parent->keys.begin() + std::ptrdiff_t(index), parent->keys[index]);
            }
            break;
        case 5:
            if (node.kind == Json::Kind::Object) {
                // An added first member has an unknown key, which a record skips, or a name from
                // the tables, which may repeat a field or be the wrong variant. It also gives an
                // enum's object a second member, and the model refuses that.
                node.keys.insert(node.keys.begin(), *gen_any_of(2) ? std::string("zz") : a_name());
                node.items.insert(node.items.begin(), json_of(kHostileValues[*gen_any_of(std::size(kHostileValues))]));
            } else if (node.kind == Json::Kind::Array && !node.items.empty()) {
                node.items.push_back(node.items.front());
            } else {
                // Other values, the empty list among them, are wrapped in a list of one. The
                // braces copy the node before the assignment replaces it.
                node = array_value({node});
            }
            break;
        case 6:
            // An object in its array form, or a shorter one.
            if (node.kind == Json::Kind::Object) {
                // Dropping the keys and changing the kind turns the members into a list in the
                // order they stand. The model reads a record from such a list by position, and the
                // shorter form tests whether the fields left at the end have defaults.
                node.kind = Json::Kind::Array;
                node.keys.clear();
                if (*gen_any_of(2) && !node.items.empty()) node.items.pop_back();
            } else if (node.kind == Json::Kind::Array && !node.items.empty()) {
                node.items.pop_back();
            } else {
                node = object_value({{a_name(), node}});
            }
            break;
        // The key of a member is replaced by a name from the tables, so a field may go missing and
        // another appear twice. In a list or at the root there is no key, and the node becomes an
        // object of one null member.
        case 7:
            // A member's key renamed.
            if (parent && parent->kind == Json::Kind::Object) parent->keys[index] = a_name();
            else node = object_value({{a_name(), null_value()}});
            break;
        case 8:
            // Members moved: the order of keys changes nothing.
            if (node.kind == Json::Kind::Object && node.items.size() > 1) {
                // Both vectors turn by one place alike, so the keys keep their values: a, b, c
                // becomes b, c, a. The model still writes a record's fields in table order.
                std::rotate(node.items.begin(), node.items.begin() + 1, node.items.end());
                std::rotate(node.keys.begin(), node.keys.begin() + 1, node.keys.end());
            } else {
                node = string_value(a_name());
            }
            break;
        default: {
            // Another value of the same document in this place.
            const auto& other = paths[*gen_any_of(paths.size())];
            // The replacement comes from a fresh copy of the undamaged document, so it may be an
            // ancestor or a descendant of the damaged place without the assignment reading from
            // what it overwrites.
            Json copy = doc;
            node = *node_at(copy, other, other.size());
            break;
        }
    }
    return out;
}

}  // namespace

// Generates a value and returns it as the model reads it, with defaults filled in, keys ordered
// and numbers respelled. check_stored_document needs that form, since it expects the program to
// write back exactly the same bytes.
Json generate(const TypeRef& t) {
    const Json raw = generate_raw(*t, 0);
    Reader r;
    Read read = r.read(*t, raw);
    if (!read.value) RC_DISCARD("a generated document the format refuses: " + read.refused);
    // A document that the program is free to refuse cannot serve as one it must read, so it is
    // discarded along with those the format refuses.
    if (!read.may_refuse.empty()) RC_DISCARD("a generated document the program may refuse: " + read.may_refuse);
    return std::move(*read.value);
}

std::vector<std::string> generated_damage(const TypeRef& t, const Json& doc, int places) {
    std::set<std::string> name_set;
    std::set<const Type*> seen;
    names_of(*t, name_set, seen);
    // The names are copied from the ordered set into a vector so that one can be drawn by index.
    // Their order depends on the words and not on the addresses of types, so the same draw picks
    // the same name again.
    const std::vector<std::string> names(name_set.begin(), name_set.end());
    const std::string text = json_text(doc);
    std::vector<std::string> out;
    for (int k = 0; k < places; ++k) {
        // Half of the places are damaged in the text, which often breaks the JSON itself, and half
        // in the structure, which mostly stays JSON and gets as far as the field rules. A place in
        // the text can add several documents, so the result may be longer than `places`.
        if (*gen_any_of(2) == 0) {
            const auto spot = gen_damage_spot(text.size());
            for (std::string& d : damaged_at(text, spot.at, spot.bit)) out.push_back(std::move(d));
        } else {
            out.push_back(json_text(structurally_damaged(doc, names)));
        }
    }
    return out;
}

// Returns an empty string when program and model agree, else a description of the difference. The
// reasons for refusing are not compared, but the program has to give one.
std::string program_differs(const TypeRef& t, const ProgramReadWrite& program, const std::string& text) {
    const Read model = read_document(t, text);
    const auto read = program(text);
    // The format refuses this text, so the program has to refuse it too; a read of it is reported
    // together with what the program made of it.
    if (!model.value) {
        if (read)
            return "the program read a document the format refuses (" + model.refused + "):\n  " + text + "\nas\n  " +
                   *read;
        if (read.error().empty()) return "the program refused without words:\n  " + text;
        return {};
    }
    if (!read) {
        if (read.error().empty()) return "the program refused without words:\n  " + text;
        // The model has a value but marks the document as one a reader may turn down, such as -0
        // in an integer field. A refusal is then accepted, but a program that does read it is
        // still held to the model's value below.
        if (!model.may_refuse.empty()) return {};
        return "the program refused a document the format reads (" + read.error() + "):\n  " + text +
               "\nwhich reads as\n  " + json_text(*model.value);
    }
    // The program's read, written, is the model's read exactly: read again
    // by the model, a value the program keeps past a bound (or clamps where
    // the format keeps it) would come back inside the bound and hide.
    const std::string expected = json_text(*model.value);
    if (*read != expected)
        return "the program read\n  " + text + "\nas\n  " + *read + "\nwhere the format reads\n  " + expected;
    return {};
}

void check_damaged_text(const TypeRef& t, const ProgramReadWrite& program, const std::string& text) {
    const std::string diff = program_differs(t, program, text);
    if (!diff.empty()) RC_FAIL(diff);
}

void check_stored_document(const TypeRef& t, const ProgramReadWrite& program, int places) {
    const Json original = generate(t);
    const std::string text = json_text(original);
    const auto back = program(text);
    if (!back) RC_FAIL("the program refused a document it could have written (" + back.error() + "):\n  " + text);
    if (*back != text) RC_FAIL("the program wrote back\n  " + text + "\nas\n  " + *back);
    // The damage starts from the same document that has just come back unchanged, so a difference
    // found here comes from the damage and not from the original.
    for (const std::string& damaged : generated_damage(t, original, places)) check_damaged_text(t, program, damaged);
}

}  // namespace orv::test::doc
