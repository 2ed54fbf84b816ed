// Whether a paste into the composer is a list of files to attach: every
// non-empty line an absolute path or a local file address of an existing file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

// The local path of a "file://" address. An address naming another computer
// ("file://server/share/a.png") has no local path: nothing.
std::optional<std::string> file_url_path(std::string_view url);

// The files a pasted text names, or nothing when it is ordinary text: a line
// that is neither an absolute path nor a local file address, or that names no
// regular file, makes the whole paste text. Lines starting with "#" are skipped.
std::optional<std::vector<std::string>> pasted_file_paths(std::string_view text,
                                                          const std::function<bool(const std::string&)>& is_file);

// The paste as above, checked against the file system.
std::optional<std::vector<std::string>> pasted_files_on_disk(std::string_view text);

}  // namespace orv::app
