// The JSON-lines protocol with a Python script's runner process: the two
// requests the application writes and the reply it reads, decoded strictly.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_value.hpp"
#include "series/bar.hpp"

namespace orv::script::python {

struct InputDesc {
    std::string id;
    std::string title;
    std::string type;
    base::json::Value default_value;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> step;
    std::vector<std::string> options;
};

struct Meta {
    std::string name;
    std::string short_name;
    bool overlay = false;
    std::string kind;
    std::optional<std::uint8_t> precision;
    std::vector<InputDesc> inputs;
    base::json::Value props;
};

struct PlotOut {
    std::string title;
    std::vector<std::optional<double>> values;  // one per bar sent; none = no value
    std::string color;
    std::uint8_t width = 0;
    std::string style;
};

struct HLineOut {
    std::string title;
    double value = 0;
    std::string color;
    std::string style;
};

struct Output {
    std::vector<PlotOut> plots;
    std::vector<HLineOut> hlines;
    std::vector<base::json::Value> intents;  // strategy actions, kept as JSON
};

struct Reply {
    bool ok = false;
    std::optional<Meta> meta;
    std::optional<Output> out;
    std::optional<std::string> error;
    std::string log;
    // Threads the script started still ran when it answered; they end with
    // the child, which serves no further request.
    bool threads = false;
};

// {"cmd":"describe"}
std::string describe_request();
// The run request: compact, keys in byte order, non-finite numbers as null.
std::string run_request(const base::json::Value& inputs, std::span<const series::Bar> bars);

// One reply line. A number written as NaN or an infinity (not JSON) reads as
// null, which every numeric field takes as "no value".
std::expected<Reply, std::string> decode_reply(std::string_view line);

}  // namespace orv::script::python
