// What the drawings store keeps beside the workspace's map of stored texts:
// the records of stored rows this version can't read, which every write of the
// symbol carries along; the texts the database refused, retried until written;
// and which symbols the user has been told about.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orv::app {

struct DrawingsStoreState {
    std::map<std::string, std::vector<std::string>, std::less<>> kept;
    // Per symbol, the text a refused write meant to store ("" to delete the row).
    std::map<std::string, std::string, std::less<>> unsaved;
    std::string last_error;
    std::chrono::steady_clock::time_point retry_at{};
    std::set<std::string, std::less<>> told;
    // Symbols whose whole row doesn't read and couldn't be set aside (or is
    // not set aside yet): never written.
    std::set<std::string, std::less<>> held;
    // Per held symbol, the text and why it didn't read, until the frame's
    // apply phase keeps it in the settings (`keep_held_drawings_aside`).
    std::map<std::string, std::pair<std::string, std::string>, std::less<>> to_set_aside;
};

}  // namespace orv::app
