// The error value of operations whose failure the caller handles.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace orv::base {

// A failure described by the sentence the user will read.
struct Error {
    std::string message;

    Error() = default;
    explicit Error(std::string text) : message(std::move(text)) {}
    friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected<Error>(Error{std::move(message)}); }

}  // namespace orv::base
