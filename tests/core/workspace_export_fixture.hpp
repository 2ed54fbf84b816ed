// A small workspace with something in every section, and the helpers the
// export, import and backup tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/db.hpp"
#include "core/export/sections.hpp"

namespace orv::core::export_test {

namespace fs = std::filesystem;

inline void exec_or_fail(Db& db, const std::string& sql) {
    auto r = db.exec(sql);
    ASSERT_TRUE(r) << r.error().text() << " in " << sql;
}

inline void write_file(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

inline std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One or two items in every section, with the texts quoting and escaping would trip on.
inline void fill_workspace(const fs::path& folder) {
    auto db = open_workspace_db(folder);
    ASSERT_TRUE(db) << db.error().text();
    exec_or_fail(*db,
                 "INSERT INTO watchlists (id, pos, name, json) VALUES (3, 1, 'Main', '{\"items\":[\"NASDAQ:AAPL\"]}'),"
                 " (5, 0, 'Crypto \"hot\"', '{\"items\":[]}');"
                 "INSERT INTO layouts (id, name, json, updated) VALUES (7, 'Day', '{\"charts\":[]}', 1700000000000);"
                 "INSERT INTO drawings (symbol, json) VALUES ('BINANCE:BTCUSDT', '[{\"a\":1},{\"b\":2}]');"
                 "INSERT INTO templates (kind, name, json, is_default) VALUES ('study', 'Mine', '{}', 1);"
                 "INSERT INTO indicator_defaults (study, json) VALUES ('rsi', '{\"len\":9}');"
                 "INSERT INTO favorites (kind, key, pos) VALUES ('tf', '4h', 0), ('tf', '1D', 1);"
                 "INSERT INTO alerts (json) VALUES ('{\"name\":\"Up\",\"symbol\":\"NASDAQ:AAPL\"}');"
                 "INSERT INTO settings (key, value) VALUES ('watchlist_id', '5'), ('layout_id', '7'),"
                 " ('telegram_chat_id', '42'), ('email_to', ''), ('custom_indices', '[{\"ticker\":\"IDX\"}]'),"
                 " ('paper_accounts', '{\"accounts\":[{\"name\":\"A\",\"cash\":1000}],\"active\":0}'),"
                 " ('strategy_props:trend.pine', '{\"capital\":5}'), ('Strategy_Props:x', 'no'),"
                 " ('strategyXprops:y', 'no'), ('screener', '{\"cols\":[1]}'), ('lab', '{\"runs\":2}');");
    write_file(folder / "scripts" / "trend.pine", "//@version=6\nindicator(\"t\")\n");
    write_file(folder / "scripts" / "lib" / "calc.py", "print(1)\n");
    write_file(folder / "scripts" / "notes.txt", "not a script");
}

// Runs a shell command; its exit status and what it printed.
struct Ran {
    int status = -1;
    std::string output;
};
inline Ran run_command(const std::string& command) {
    Ran ran;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return ran;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) ran.output.append(buf, n);
    ran.status = ::pclose(p);
    return ran;
}

}  // namespace orv::core::export_test
