/*
 * Builds the JSON requests for a Python script's runner and decodes its replies. Requests are
 * written key by key with `json::Writer`; a reply line first has its non-finite numbers replaced
 * by `nonfinite_as_null`, then is read through the field tables, one for each struct, with `Reply`
 * as the outermost record. Bars go out as parallel columns, so the position in an array is what
 * ties a value to its bar.
 */
#include "script/python/protocol.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace orv::script::python {

namespace json = base::json;

bool read_json(json::Reader& r, InputDesc& v);
bool read_json(json::Reader& r, Meta& v);
bool read_json(json::Reader& r, PlotOut& v);
bool read_json(json::Reader& r, HLineOut& v);
bool read_json(json::Reader& r, Output& v);
bool read_json(json::Reader& r, Reply& v);
// These write nothing: the types are only read here, so a call to one of these overloads adds no
// JSON.
void write_json(json::Writer&, const InputDesc&) {}
void write_json(json::Writer&, const Meta&) {}
void write_json(json::Writer&, const PlotOut&) {}
void write_json(json::Writer&, const HLineOut&) {}
void write_json(json::Writer&, const Output&) {}
void write_json(json::Writer&, const Reply&) {}

namespace {

using json::field;
using json::Need;

constexpr json::Field<InputDesc> kInputFields[] = {
    field<&InputDesc::id>("id"),
    field<&InputDesc::title>("title"),
    field<&InputDesc::type>("type"),
    field<&InputDesc::default_value>("default"),
    field<&InputDesc::min>("min", Need::Default),
    field<&InputDesc::max>("max", Need::Default),
    field<&InputDesc::step>("step", Need::Default),
    field<&InputDesc::options>("options", Need::Default),
};
constexpr json::Record<InputDesc> kInputRecord{"struct InputDesc", kInputFields};

constexpr json::Field<Meta> kMetaFields[] = {
    field<&Meta::name>("name"),
    field<&Meta::short_name>("short", Need::Default),
    field<&Meta::overlay>("overlay", Need::Default),
    field<&Meta::kind>("kind", Need::Default),
    field<&Meta::precision>("precision", Need::Default),
    field<&Meta::inputs>("inputs", Need::Default),
    field<&Meta::props>("props", Need::Default),
};
constexpr json::Record<Meta> kMetaRecord{"struct Meta", kMetaFields};

constexpr json::Field<PlotOut> kPlotFields[] = {
    field<&PlotOut::title>("title"),
    field<&PlotOut::values>("values"),
    field<&PlotOut::color>("color", Need::Default),
    field<&PlotOut::width>("width", Need::Default),
    field<&PlotOut::style>("style", Need::Default),
};
constexpr json::Record<PlotOut> kPlotRecord{"struct PlotOut", kPlotFields};

// A level given as NaN or an infinity arrives as null: a level not drawn, as a
// null plot value is a bar without a value.
bool read_level_value(json::Reader& r, HLineOut& h) {
    return json::read_f64_or(r, h.value, std::numeric_limits<double>::quiet_NaN());
}
void write_level_value(json::Writer& w, const HLineOut& h) { w.f64(h.value); }

// `value` has its own read and write functions because it is a plain double: a null has to become
// NaN, where a plot's optional values can simply be empty.
constexpr json::Field<HLineOut> kHLineFields[] = {
    field<&HLineOut::title>("title"),
    {"value", read_level_value, write_level_value, Need::Required},
    field<&HLineOut::color>("color", Need::Default),
    field<&HLineOut::style>("style", Need::Default),
};
constexpr json::Record<HLineOut> kHLineRecord{"struct HLineOut", kHLineFields};

constexpr json::Field<Output> kOutputFields[] = {
    field<&Output::plots>("plots", Need::Default),
    field<&Output::hlines>("hlines", Need::Default),
    field<&Output::intents>("intents", Need::Default),
};
constexpr json::Record<Output> kOutputRecord{"struct Output", kOutputFields};

// `meta` and `out` may be missing whatever `ok` says, so a caller has to test them even in a reply
// that reports success.
constexpr json::Field<Reply> kReplyFields[] = {
    field<&Reply::ok>("ok"),
    field<&Reply::meta>("meta", Need::Default),
    field<&Reply::out>("out", Need::Default),
    field<&Reply::error>("error", Need::Default),
    field<&Reply::log>("log", Need::Default),
    field<&Reply::threads>("threads", Need::Default),
};
constexpr json::Record<Reply> kReplyRecord{"struct Reply", kReplyFields};

// NaN, Infinity and -Infinity outside strings become null (padded to keep
// the reader's columns close to the original text's).
std::string nonfinite_as_null(std::string_view s) {
    // For example, {"v":NaN,"t":"NaN"} becomes {"v":null,"t":"NaN"}. Lengths change: a NaN adds
    // one character, an Infinity takes away four and a -Infinity five, so a position in a decoding
    // error counts in the rewritten text.
    std::string out;
    out.reserve(s.size());
    bool in_string = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (in_string) {
            out += c;
            // An escaped character is copied together with its backslash, so the quote in \"
            // doesn't end the string. Without this, text after it would be taken for numbers and a
            // NaN there rewritten.
            if (c == '\\' && i + 1 < s.size()) out += s[++i];
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
            out += c;
            continue;
        }
        if (s.substr(i, 3) == "NaN") {
            out += "null";
            // Two here and one from the loop step past the three letters.
            i += 2;
            continue;
        }
        if (s.substr(i, 8) == "Infinity") {
            out += "null";
            i += 7;
            continue;
        }
        // The scan meets the minus sign before the word, so the whole of it is replaced here;
        // otherwise the sign would be left in front as -null, which isn't JSON.
        if (s.substr(i, 9) == "-Infinity") {
            out += "null";
            i += 8;
            continue;
        }
        out += c;
    }
    return out;
}

// JSON has no NaN or infinity. A null keeps the bar's place in its column, where leaving the value
// out would shift all later bars by one.
void f64_or_null(json::Writer& w, double v) {
    if (std::isfinite(v)) w.f64(v);
    else w.null();
}

}  // namespace

bool read_json(json::Reader& r, InputDesc& v) { return json::read_record(r, v, kInputRecord); }
bool read_json(json::Reader& r, Meta& v) { return json::read_record(r, v, kMetaRecord); }
bool read_json(json::Reader& r, PlotOut& v) { return json::read_record(r, v, kPlotRecord); }
bool read_json(json::Reader& r, HLineOut& v) { return json::read_record(r, v, kHLineRecord); }
bool read_json(json::Reader& r, Output& v) { return json::read_record(r, v, kOutputRecord); }
bool read_json(json::Reader& r, Reply& v) { return json::read_record(r, v, kReplyRecord); }

std::string describe_request() { return R"({"cmd":"describe"})"; }

std::string run_request(const json::Value& inputs, std::span<const series::Bar> bars) {
    std::string out;
    // Only an estimate to save reallocations: 1,000 bars reserve 90,064 bytes, and a longer text
    // still grows as needed.
    out.reserve(64 + bars.size() * 90);
    json::Writer w(out);
    w.begin_object();
    w.key("bars");
    w.begin_object();
    auto column = [&](std::string_view key, auto get) {
        w.key(key);
        w.begin_array();
        for (const auto& b : bars) f64_or_null(w, get(b));
        w.end_array();
    };
    // The order of these calls is the order of the keys in the text, which is why `time` stands
    // between `open` and `volume`.
    column("close", [](const series::Bar& b) { return b.close; });
    column("high", [](const series::Bar& b) { return b.high; });
    column("low", [](const series::Bar& b) { return b.low; });
    column("open", [](const series::Bar& b) { return b.open; });
    w.key("time");
    w.begin_array();
    for (const auto& b : bars) w.sint(b.time);
    w.end_array();
    column("volume", [](const series::Bar& b) { return b.volume; });
    w.end_object();
    w.key("cmd");
    w.string("run");
    w.key("inputs");
    // Inputs that aren't an object, such as a null, are sent as an empty object, so `inputs` has
    // the same shape in every request.
    if (inputs.is_object()) json::write_json(w, inputs);
    else w.raw("{}");
    w.end_object();
    return out;
}

std::expected<Reply, std::string> decode_reply(std::string_view line) {
    const std::string text = nonfinite_as_null(line);
    json::Reader r(text);
    Reply reply;
    // An error here means the line couldn't be read. A reply in which the script reports its own
    // failure decodes normally, with `ok` false, and is returned as a value.
    if (!read_json(r, reply) || !r.finish()) return std::unexpected(r.error().text());
    return reply;
}

}  // namespace orv::script::python
