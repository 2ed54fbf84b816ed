// The trade list as comma-separated text, and its export to the workspace's
// "exports" folder.
#pragma once

#include "engine/broker.hpp"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace orv::engine {

struct StrategyRun;

// Header line, then an entry line and an exit line per trade; line feeds only.
// Signal cells are always quoted and guarded against spreadsheet formulas.
std::string trades_to_csv(std::span<const ClosedTrade> trades, std::string_view time_zone);

// The name with every character that is not a letter, a digit, "-" or a
// blank replaced by "_", for a file name.
std::string export_name_part(std::string_view name);
// "<name> trades.csv" with the name as `export_name_part` gives it.
std::string trade_list_file_name(std::string_view run_name);

// The workspace's "exports" folder, where those files go.
std::filesystem::path exports_folder(const std::filesystem::path& workspace);

// Writes `text` to <workspace>/exports/<file name>, replacing the whole file
// at once, and returns the status text: "Saved to <path>" or "Couldn't save:
// <error>".

std::string save_export_file(const std::filesystem::path& workspace, std::string_view file_name, std::string_view text);

// Writes the run's trade list to <workspace>/exports/<file name> (replacing
// the whole file at once) and returns the export status text: "Saved to
// <path>" or "Couldn't save: <error>".
std::string export_trade_list(const StrategyRun& run, std::string_view time_zone,
                              const std::filesystem::path& workspace);

// Number texts of the file: the shortest text that reads back to the same
// value, never in exponent form; and two decimals with "-" whenever the sign
// bit is set. Non-finite values give "NaN", "inf" and "-inf".
std::string shortest_round_trip(double value);
std::string csv_two_decimals(double value);

}  // namespace orv::engine
