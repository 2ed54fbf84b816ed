// Runs one built-in study over bars read from a CSV file and prints every plot
// as CSV: study_run BARS.csv STUDY_ID [INPUTS_JSON] [INTERVAL] [ZONE]
// INPUTS_JSON is a JSON object or a path to a file holding one; INTERVAL is
// written like "1D", "4h", "15m" (default 1D); ZONE is an IANA name (default UTC).
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include "data/json.hpp"

#include "series/builtins/catalog.hpp"
#include "series/profile.hpp"
#include "series/study.hpp"

using namespace orv::series;

namespace {

// Reads rows of time, then five numbers, in the order Bar takes them. Cells past the sixth are
// ignored; bars keep the file's order, unsorted and unchecked.
std::vector<Bar> read_bars(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("can't open " + path);
    std::vector<Bar> bars;
    std::string line;
    while (std::getline(in, line)) {
        // Any line starting with "t" is skipped, wherever it stands, as is a blank one.
        if (line.empty() || line[0] == 't') continue;  // header
        std::istringstream ls(line);
        std::string cell;
        std::vector<std::string> cells;
        while (std::getline(ls, cell, ',')) cells.push_back(cell);
        if (cells.size() < 6) throw std::runtime_error("bad bar line: " + line);
        // An empty cell becomes NaN rather than an error, but the time cell goes straight to
        // stoll, which throws when it holds no number.
        auto num = [](const std::string& s) { return s.empty() ? NAN : std::stod(s); };
        bars.push_back(
            Bar{std::stoll(cells[0]), num(cells[1]), num(cells[2]), num(cells[3]), num(cells[4]), num(cells[5])});
    }
    return bars;
}

// Text starting with "{" is parsed as it stands; any other non-empty text is opened as a file. An
// empty argument or file gives no inputs.
Inputs read_inputs(const std::string& arg) {
    std::string text = arg;
    if (!arg.empty() && arg[0] != '{') {
        std::ifstream in(arg);
        if (!in) throw std::runtime_error("can't open " + arg);
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    Inputs inputs;
    if (text.empty()) return inputs;
    const auto j = nlohmann::json::parse(text);
    for (const auto& [key, v] : j.items()) {
        // The stored type follows the JSON type: 14 is kept as an integer, 14.0 as a double.
        // Nulls, arrays and nested objects are passed over silently.
        if (v.is_boolean()) {
            inputs.values[key] = v.get<bool>();
        } else if (v.is_number_integer()) {
            inputs.values[key] = v.get<std::int64_t>();
        } else if (v.is_number()) {
            inputs.values[key] = v.get<double>();
        } else if (v.is_string()) {
            inputs.values[key] = v.get<std::string>();
        }
    }
    return inputs;
}

// For "15m", stoul reads 15 and leaves pos at 2, where "m" picks minutes. A bare "15" means 15
// days. Case matters: "m" is minutes, "M" months. Text without a leading number makes stoul throw.
std::pair<std::uint32_t, TimeUnit> read_interval(const std::string& s) {
    std::size_t pos = 0;
    const unsigned long count = std::stoul(s, &pos);
    const char u = pos < s.size() ? s[pos] : 'D';
    TimeUnit unit = TimeUnit::Day;
    switch (u) {
        case 's': unit = TimeUnit::Second; break;
        case 'm': unit = TimeUnit::Minute; break;
        case 'h': unit = TimeUnit::Hour; break;
        case 'D': unit = TimeUnit::Day; break;
        case 'W': unit = TimeUnit::Week; break;
        case 'M': unit = TimeUnit::Month; break;
        default: throw std::runtime_error("bad interval " + s);
    }
    return {std::uint32_t(count), unit};
}

}  // namespace

// Exits with 2 for bad usage or an unknown study, and 1 for anything thrown while reading,
// computing or formatting.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: study_run BARS.csv STUDY_ID [INPUTS_JSON] [INTERVAL] [ZONE]\n";
        return 2;
    }
    try {
        const std::vector<Bar> bars = read_bars(argv[1]);
        const BuiltinEntry* entry = find_builtin(argv[2]);
        if (!entry) {
            std::cerr << "study_run: unknown study " << argv[2] << "\n";
            return 2;
        }
        const Inputs inputs = argc > 3 ? read_inputs(argv[3]) : Inputs{};
        const auto [count, unit] = read_interval(argc > 4 ? argv[4] : "1D");
        const std::string zone = argc > 5 ? argv[5] : "UTC";
        const std::vector<std::uint8_t> flags = new_day_flags(bars.data(), bars.size(), unit, zone);
        StudyInstance inst = create_study(*entry, inputs);
        compute_study(inst, bars.data(), bars.size(), flags.data(), flags.size(), count, unit);

        // The table is built whole before it is written, so an exception on the way leaves stdout
        // empty.
        std::string out = "time";
        for (const auto& p : entry->plots) out += "," + p.title;
        out += "\n";
        for (std::size_t i = 0; i < bars.size(); ++i) {
            out += fmt::format("{}", bars[i].time);
            // Columns follow the order of the outputs, which must match the plot titles above,
            // with a value for each bar.
            for (const auto& series : inst.outputs.values) {
                out += ",";
                // NaN prints as an empty cell; its comma is already out, so later columns stay in
                // place.
                if (!std::isnan(series[i])) out += fmt::format("{}", series[i]);
            }
            out += "\n";
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
    } catch (const std::exception& e) {
        std::cerr << "study_run: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
