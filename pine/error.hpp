// The one error value of the Pine front end and compiler: a message and a line.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#if __has_include(<expected>)
#include <expected>
#endif

namespace orv::pine {

struct PineError {
    std::string message;
    std::uint32_t line = 0;  // 1-based; 0 when no line applies

    friend bool operator==(const PineError&, const PineError&) = default;
};

// "Line <n>: <message>", or the message alone when the line is 0.
std::string pine_error_fmt(const PineError& e);

#if defined(__cpp_lib_expected)
template <class T>
using PineResult = std::expected<T, PineError>;
inline std::unexpected<PineError> pine_fail(std::string message, std::uint32_t line) {
    return std::unexpected<PineError>(PineError{std::move(message), line});
}
inline std::unexpected<PineError> pine_fail(PineError e) { return std::unexpected<PineError>(std::move(e)); }
#else
// The fuzz build uses clang with a standard library whose std::expected it
// cannot compile; this stand-in offers the part of the interface we use.
struct PineFailure {
    PineError error;
};
inline PineFailure pine_fail(std::string message, std::uint32_t line) {
    return PineFailure{PineError{std::move(message), line}};
}
inline PineFailure pine_fail(PineError e) { return PineFailure{std::move(e)}; }
template <class T>
class PineResult {
public:
    PineResult(T v) : v_(std::in_place_index<0>, std::move(v)) {}
    PineResult(PineFailure f) : v_(std::in_place_index<1>, std::move(f.error)) {}
    bool has_value() const { return v_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    PineError& error() { return std::get<1>(v_); }
    const PineError& error() const { return std::get<1>(v_); }

private:
    std::variant<T, PineError> v_;
};
#endif

// For operations that give nothing on success.
struct Unit {};

}  // namespace orv::pine
