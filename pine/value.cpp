#include "pine/value.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace orv::pine {

bool is_na(const Value& v) { return v.tag == ValueTag::Na || (v.tag == ValueTag::Float && std::isnan(v.f)); }

bool truth(const Value& v) {
    switch (v.tag) {
        case ValueTag::Na: return false;
        case ValueTag::Bool: return v.flag;
        case ValueTag::Int: return v.i != 0;
        case ValueTag::Float: return v.f != 0.0 && !std::isnan(v.f);
        default: return true;
    }
}

double numeric_view(const Value& v) {
    switch (v.tag) {
        case ValueTag::Bool: return v.flag ? 1.0 : 0.0;
        case ValueTag::Int: return double(v.i);
        case ValueTag::Float: return v.f;
        default: return std::numeric_limits<double>::quiet_NaN();
    }
}

std::string float_to_string(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    if (x == std::trunc(x) && std::fabs(x) < 1e15) return std::to_string(std::int64_t(x));
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 10);
    std::string s(buf, r.ptr);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

std::string value_to_text(const Value& v) {
    switch (v.tag) {
        case ValueTag::Bool: return v.flag ? "1" : "0";
        case ValueTag::Int: return float_to_string(double(v.i));
        case ValueTag::Float: return float_to_string(v.f);
        case ValueTag::String: return std::string(v.text());
        default: return "NaN";
    }
}

namespace {
bool is_number(const Value& v) {
    return v.tag == ValueTag::Bool || v.tag == ValueTag::Int || v.tag == ValueTag::Float;
}
}  // namespace

bool values_equal(const Value& a, const Value& b) {
    if (a.tag == ValueTag::Na || b.tag == ValueTag::Na) return false;
    if (a.tag == b.tag) {
        switch (a.tag) {
            case ValueTag::Bool: return a.flag == b.flag;
            case ValueTag::Int: return a.i == b.i;
            case ValueTag::Color: return a.small == b.small;
            case ValueTag::String: return a.text() == b.text();
            case ValueTag::Object: return a.small == b.small;
            default: break;
        }
    }
    if (is_number(a) && is_number(b)) return numeric_view(a) == numeric_view(b);
    return false;
}

Value binary_op(std::uint8_t code, const Value& l, const Value& r) {
    if (code == 0 && (l.tag == ValueTag::String || r.tag == ValueTag::String))
        return Value::string(value_to_text(l) + value_to_text(r));
    if (code <= 4) {
        if (is_na(l) || is_na(r)) return Value::na();
        if (l.tag == ValueTag::Int && r.tag == ValueTag::Int) {
            auto a = std::uint64_t(l.i), b = std::uint64_t(r.i);
            switch (code) {
                case 0: return Value::integer(std::int64_t(a + b));
                case 1: return Value::integer(std::int64_t(a - b));
                case 2: return Value::integer(std::int64_t(a * b));
                case 3: return r.i == 0 ? Value::na() : Value::floating(double(l.i) / double(r.i));
                default:
                    if (r.i == 0) return Value::na();
                    if (r.i == -1) return Value::integer(0);  // also the one overflowing case
                    return Value::integer(l.i % r.i);
            }
        }
        double a = numeric_view(l), b = numeric_view(r);
        switch (code) {
            case 0: return Value::floating(a + b);
            case 1: return Value::floating(a - b);
            case 2: return Value::floating(a * b);
            case 3: return Value::floating(b == 0.0 ? std::numeric_limits<double>::quiet_NaN() : a / b);
            default: return Value::floating(b == 0.0 ? std::numeric_limits<double>::quiet_NaN() : std::fmod(a, b));
        }
    }
    if (code == 5) return Value::boolean(values_equal(l, r));
    if (code == 6) {
        if (l.tag == ValueTag::Na || r.tag == ValueTag::Na) return Value::boolean(true);
        return Value::boolean(!values_equal(l, r));
    }
    bool result = false;
    if (l.tag == ValueTag::String && r.tag == ValueTag::String) {
        int c = l.text().compare(r.text());  // char_traits<char> compares as unsigned bytes
        switch (code) {
            case 7: result = c < 0; break;
            case 8: result = c <= 0; break;
            case 9: result = c > 0; break;
            default: result = c >= 0; break;
        }
    } else if (l.tag == ValueTag::Int && r.tag == ValueTag::Int) {
        switch (code) {
            case 7: result = l.i < r.i; break;
            case 8: result = l.i <= r.i; break;
            case 9: result = l.i > r.i; break;
            default: result = l.i >= r.i; break;
        }
    } else {
        double a = numeric_view(l), b = numeric_view(r);
        switch (code) {
            case 7: result = a < b; break;
            case 8: result = a <= b; break;
            case 9: result = a > b; break;
            default: result = a >= b; break;
        }
    }
    return Value::boolean(result);
}

}  // namespace orv::pine
