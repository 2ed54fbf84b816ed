// Well-typed Pine scripts made from bytes, for the checks that hold the
// interpreter's forms to its general walk: the property test (RapidCheck's
// bytes, which it shrinks toward zero) and the fuzz target (libFuzzer's).
//
// A script is a list of chunks of bytes: the first chooses the version and
// the user functions, each other one top-level statement (its nested blocks
// drawn from the same chunk). Every choice reads one byte, and a chunk that
// has run out reads 0, which is always the simplest choice: a literal, the
// first variable, no else, no step. Dropping a chunk or a byte still gives a
// script that compiles (a variable is picked among those declared so far, a
// literal standing in when there is none), so a failure shrinks to the few
// statements and the small trees that show it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "pine/operations.hpp"
#include "tests/pine/generated_builtins.hpp"

namespace orv::pine::test_gen {

using Chunk = std::vector<std::uint8_t>;

// Choices read from one chunk.
class Choices {
public:
    explicit Choices(const Chunk& c) : p_(c.data()), n_(c.size()) {}
    // One of 0 .. k - 1; 0 once the chunk has run out.
    unsigned pick(unsigned k) {
        if (k <= 1 || at_ == n_) return 0;
        return p_[at_++] % k;
    }
    // One choice in `in` that is rarely taken: true only for a byte that says so.
    bool rarely(unsigned in) { return pick(in) == in - 1; }

private:
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t at_ = 0;
};

enum class Type : std::uint8_t { Int, Float, Bool, Str };

class ScriptMaker {
public:
    // The script of `chunks`: its source, ready to compile.
    static std::string make(const std::vector<Chunk>& chunks) {
        ScriptMaker m;
        return m.build(chunks);
    }

private:
    struct Var {
        std::string name;
        Type type;
        int scope;
        bool can_assign;  // not a loop's counter, nor a function's parameter
    };
    struct Fn {
        std::string name;
        int params;
    };

    std::vector<Var> vars_;
    std::vector<std::string> arrays_;  // float arrays, all of the top level
    std::vector<Fn> fns_;
    int version_ = 5;
    int scope_ = 0;
    int loops_ = 0;       // loops around the statement being made
    bool in_fn_ = false;  // making a function's body: its parameters only
    int names_ = 0;
    int top_plots_ = 0;
    // Making a loop body of plain arithmetic (what the straight programs
    // take): leaves, operators and choices of comparisons only.
    bool plain_ = false;
    // A script of float stores of built-ins and arithmetic alone, plotted:
    // the steady body whose runs the built-ins work out ahead.
    bool quiet_ = false;
    // Making the plain stores that open the script, which the steady
    // program makes as one: their conditions compare floats and may be
    // negated, and `not` of a comparison of na is true where the program
    // has NaN, which its and and or must hand on (a loop's straight program
    // takes no `not`, so its plain bodies have none).
    bool head_ = false;

    std::string fresh(const char* stem) { return stem + std::to_string(names_++); }

    // An operator of the operators' list (pine/operations.hpp) of `kind`,
    // but those `left_out`, as a script writes it between two operands or
    // (`assign`) as x op= v: a new operator joins the scripts with the list.
    static std::string op_text(Choices& c, OperatorKind kind, std::initializer_list<Operator> left_out = {},
                               bool assign = false) {
        std::vector<std::string_view> fit;
        for (const OperatorRow& row : kOperators)
            if (row.kind == kind && std::find(left_out.begin(), left_out.end(), row.op) == left_out.end())
                fit.push_back(row.text);
        return " " + std::string(fit[c.pick(unsigned(fit.size()))]) + (assign ? "= " : " ");
    }

    static std::string pad(int depth) { return std::string(std::size_t(depth) * 4, ' '); }

    const Var* pick_var(Choices& c, Type t, bool assignable = false) {
        std::vector<const Var*> fit;
        for (const Var& v : vars_)
            if (v.type == t && (!assignable || v.can_assign)) fit.push_back(&v);
        if (fit.empty()) return nullptr;
        return fit[c.pick(unsigned(fit.size()))];
    }

    // ---- expressions

    static constexpr const char* kFields[] = {"close", "open", "high", "low", "volume"};

    std::string int_literal(Choices& c) {
        static constexpr const char* kInts[] = {"1", "0", "2", "3", "-1", "7", "-4", "10"};
        return kInts[c.pick(8)];
    }
    std::string float_literal(Choices& c) {
        static constexpr const char* kFloats[] = {"1.5", "0.0", "2.0", "-0.5", "100.25", "1e300", "-3.75", "0.1"};
        return kFloats[c.pick(8)];
    }

    // A small offset into the past: mostly in range, sometimes one that
    // fails (negative, na) or reaches before the first bar.
    std::string offset(Choices& c, int depth) {
        switch (c.pick(6)) {
            case 0: return "1";
            case 1: return std::to_string(c.pick(4));
            case 2: return "bar_index % 3";
            case 3: return "math.abs(" + int_expr(c, depth) + ") % 4";
            case 4:
                // Negative on the first bars, or na or negative when a variable is.
                if (const Var* v = c.pick(2) ? pick_var(c, Type::Int) : nullptr) return v->name;
                return "(bar_index - " + std::to_string(1 + c.pick(3)) + ")";
            default: return "bar_index";
        }
    }

    std::string history(Choices& c, int depth, Type t) {
        if (t == Type::Float && c.pick(2) == 0) return std::string(kFields[c.pick(5)]) + "[" + offset(c, depth) + "]";
        if (const Var* v = pick_var(c, t)) return v->name + "[" + offset(c, depth) + "]";
        return t == Type::Int ? "bar_index[" + offset(c, depth) + "]"
                              : std::string(kFields[c.pick(5)]) + "[" + offset(c, depth) + "]";
    }

    std::string int_leaf(Choices& c, int depth) {
        switch (c.pick(6)) {
            case 0: return int_literal(c);
            case 1:
                if (const Var* v = pick_var(c, Type::Int)) return v->name;
                return int_literal(c);
            case 2: return "bar_index";
            case 3: return history(c, depth, Type::Int);
            case 4:
                if (!arrays_.empty() && !in_fn_) return "array.size(" + arrays_[c.pick(unsigned(arrays_.size()))] + ")";
                return "bar_index";
            default: return "int(na)";
        }
    }

    std::string int_expr(Choices& c, int depth) {
        if (depth <= 0) return int_leaf(c, 0);
        switch (c.pick(plain_ ? 4 : 10)) {
            case 0:
            case 1: return int_leaf(c, depth - 1);
            case 2:
                return "(" + int_expr(c, depth - 1) + op_text(c, OperatorKind::Arithmetic, {Operator::Div}) +
                       int_expr(c, depth - 1) + ")";
            case 3: return "-(" + int_leaf(c, depth - 1) + ")";
            case 4:
                return "(" + bool_expr(c, depth - 1) + " ? " + int_expr(c, depth - 1) + " : " + int_expr(c, depth - 1) +
                       ")";
            case 5: return "math.abs(" + int_expr(c, depth - 1) + ")";
            case 6:
                return std::string(c.pick(2) ? "math.max(" : "math.min(") + int_expr(c, depth - 1) + ", " +
                       int_expr(c, depth - 1) + ")";
            case 7: return "nz(" + int_expr(c, depth - 1) + ")";
            case 8: return "int(" + float_expr(c, depth - 1) + ")";
            default: return "math.round(" + float_expr(c, depth - 1) + ")";
        }
    }

    std::string float_leaf(Choices& c, int depth) {
        // A plain body reads floats in place: literals, variables and the
        // bar's prices.
        switch (c.pick(plain_ ? 3 : 6)) {
            case 0: return float_literal(c);
            case 1:
                if (const Var* v = pick_var(c, Type::Float)) return v->name;
                return kFields[c.pick(5)];
            case 2: return kFields[c.pick(5)];
            case 3: return "na";
            case 4: return history(c, depth, Type::Float);
            default: return int_leaf(c, depth);
        }
    }

    // A length for a ta.* call: a literal, or a computed one (which may be
    // na, zero or negative, and fail), or one that changes from bar to bar.
    std::string length(Choices& c, int depth) {
        if (c.rarely(6)) return "math.max(1, " + int_expr(c, depth) + " % 5)";
        // Long ones too, which the calls work out ahead in a run.
        if (c.rarely(4)) return std::to_string(16 + 4 * c.pick(3));
        if (c.rarely(6)) return changing_length(c);
        return std::to_string(1 + c.pick(5));
    }
    // Lengths that grow, wrap round, jump with the price, and one that is na
    // on a bar without prices (where the call fails).
    std::string changing_length(Choices& c) {
        switch (c.pick(4)) {
            case 0: return "math.min(bar_index + 1, 6)";
            case 1: return "bar_index % 4 + 1";
            case 2: return "int(math.abs(high - low)) % 5 + 1";
            default: return "math.max(1, int(close) % 5)";
        }
    }

    // A call of a built-in of numbers of the table: a series argument of
    // numbers, a length for a length (see length), a small int for the
    // others. A condition made a number where a number is wanted.
    std::string table_call(Choices& c, int depth, const NumericBuiltin& b) {
        const int d = depth - 1;
        std::string s = b.name + "(";
        for (std::size_t k = 0; k < b.params.size(); ++k) {
            if (k) s += ", ";
            if ((b.lengths >> k) & 1) s += length(c, d);
            else if (!((b.series >> k) & 1)) s += int_literal(c);
            // An exponent of a price and a literal too: a node that keeps
            // the literal, and is none.
            else if (b.pure && k == 1 && c.pick(2))
                s += "(" + std::string(kFields[c.pick(5)]) + " * " + float_literal(c) + ")";
            else s += float_expr(c, d);
        }
        s += ")";
        return b.gives_bool ? "(" + s + " ? 1.0 : 0.0)" : s;
    }

    // The table's built-ins of numbers (generated_builtins.hpp), and the
    // float built-ins that have no numeric row.
    std::string call(Choices& c, int depth) {
        const auto& table = numeric_builtins();
        const unsigned k = c.pick(unsigned(table.size()) + 4);
        if (k < table.size()) return table_call(c, depth, table[k]);
        const int d = depth - 1;
        switch (k - table.size()) {
            case 0: return "nz(" + float_expr(c, d) + (c.pick(2) ? ", " + float_expr(c, d) : "") + ")";
            case 1: return "math.abs(" + float_expr(c, d) + ")";
            case 2:
                return std::string(c.pick(2) ? "math.max(" : "math.min(") + float_expr(c, d) + ", " + float_expr(c, d) +
                       ")";
            default: return "float(" + int_expr(c, d) + ")";
        }
    }

    // A pure built-in of numbers, of plain arithmetic: the table's, whose
    // second argument is mostly not a literal, which the programs read in
    // place. Half of them one whose function of NaN is a number (math.sign,
    // math.pow of an exponent 0), of a price that is NaN on some bars: only
    // the na rule makes those na.
    std::string pure_call(Choices& c, int depth) {
        static const auto pure = numeric_builtins_where([](const NumericBuiltin& b) { return b.pure; });
        static const auto of_nan = numeric_builtins_where([](const NumericBuiltin& b) { return b.number_of_nan; });
        if (!of_nan.empty() && c.pick(2) == 1) {
            const NumericBuiltin& b = *of_nan[c.pick(unsigned(of_nan.size()))];
            std::string s = b.name + "(" + kFields[c.pick(5)];
            for (std::size_t k = 1; k < b.params.size(); ++k) s += ", 0.0";
            return s + ")";
        }
        if (pure.empty()) return float_expr(c, depth - 1);
        return table_call(c, depth, *pure[c.pick(unsigned(pure.size()))]);
    }

    // A built-in call whose length may fail, or changes from bar to bar: a
    // table row of a series and a length, such as ta.sma.
    std::string length_call(Choices& c, int depth, const std::string& length_text) {
        static const auto of_length = numeric_builtins_where([](const NumericBuiltin& b) {
            return !b.gives_bool && b.params.size() >= 2 && (b.series & 1) && (b.lengths & 2);
        });
        if (of_length.empty()) return float_expr(c, depth - 1);
        const NumericBuiltin& b = *of_length[c.pick(unsigned(of_length.size()))];
        return b.name + "(" + float_expr(c, depth - 1) + ", " + length_text + ")";
    }

    // An array's item at a computed index: in range, negative or na.
    std::string index(Choices& c, int depth, const std::string& a) {
        switch (c.pick(5)) {
            case 0: return "0";
            case 1: return int_expr(c, depth) + " % math.max(1, array.size(" + a + "))";
            case 2: return "-1";
            case 3: return int_expr(c, depth);
            default: return "bar_index % 3";
        }
    }

    std::string float_expr(Choices& c, int depth) {
        if (depth <= 0) return float_leaf(c, 0);
        const unsigned form = c.pick(plain_ ? 9 : 12);
        // A plain body's calls, as often as two of its other shapes: pure
        // ones of numbers, which its program makes itself; now and then a
        // call of a function of one expression (put in place) or float() of
        // a sum of two variables, as a search's loop writes them.
        if (plain_ && form >= 7) {
            if (form == 8 && !in_fn_) {
                if (const unsigned k = c.pick(3); k == 1 && !fns_.empty()) return user_call(c, depth);
                else if (k == 2) return cast_sum(c);
            }
            return pure_call(c, depth);
        }
        switch (form) {
            case 0:
            case 1: return float_leaf(c, depth - 1);
            case 2:
            case 3: {
                const std::string op = op_text(c, OperatorKind::Arithmetic);
                const std::string r = c.pick(3) == 2 ? int_expr(c, depth - 1) : float_expr(c, depth - 1);
                return "(" + float_expr(c, depth - 1) + op + r + ")";
            }
            case 4:
                if (plain_) return "(" + float_leaf(c, depth - 1) + " / " + float_leaf(c, depth - 1) + ")";
                return "(" + int_expr(c, depth - 1) + " / " + int_expr(c, depth - 1) + ")";
            case 5: return "-(" + float_leaf(c, depth - 1) + ")";
            case 6:
                return "(" + bool_expr(c, depth - 1) + " ? " + float_expr(c, depth - 1) + " : " +
                       float_expr(c, depth - 1) + ")";
            case 7: return call(c, depth);
            case 8:
                // A past value whose offset may fail before a call whose
                // length may, on the same bar: lifted, the call runs first.
                if (c.rarely(3)) {
                    const std::string past = history(c, depth - 1, Type::Float);
                    return "(" + past + " + " +
                           length_call(c, depth, "math.max(1, " + int_expr(c, depth - 1) + " % 5)") + ")";
                }
                return call(c, depth);
            case 9:
                if (!arrays_.empty() && !in_fn_) {
                    const std::string& a = arrays_[c.pick(unsigned(arrays_.size()))];
                    return c.pick(2) ? "array.get(" + a + ", " + index(c, depth - 1, a) + ")"
                                     : a + ".get(" + index(c, depth - 1, a) + ")";
                }
                return call(c, depth);
            case 10:
                if (!fns_.empty() && !in_fn_) return user_call(c, depth);
                return float_leaf(c, depth - 1);
            default: return "(" + float_expr(c, depth - 1) + ")[" + offset(c, depth - 1) + "]";
        }
    }

    // A call of one of the script's functions.
    std::string user_call(Choices& c, int depth) {
        const Fn& f = fns_[c.pick(unsigned(fns_.size()))];
        std::string s = f.name + "(";
        // Now and then a built-in call whose length fails on a bar without
        // prices: made, and failing, whether or not the body reads its
        // parameter (a call put in place too).
        for (int k = 0; k < f.params; ++k)
            s += (k ? ", " : "") + (!plain_ && c.rarely(3) ? length_call(c, depth, "math.max(1, int(close) % 5)")
                                                           : float_expr(c, depth - 1));
        return s + ")";
    }

    // float() of a sum or difference of two variables: ints (a loop's
    // counter) mostly, floats or na too.
    // An int variable, or `none` where there is none.
    std::string int_var(Choices& c, const std::string& none) {
        const Var* v = pick_var(c, Type::Int);
        return v ? v->name : none;
    }

    std::string cast_sum(Choices& c) {
        const Type t = c.rarely(3) ? Type::Float : Type::Int;
        const Var* a = pick_var(c, t);
        const Var* b = pick_var(c, t);
        const std::string l = a ? a->name : "bar_index", r = b ? b->name : int_literal(c);
        return "float(" + l + (c.pick(2) ? " - " : " + ") + r + ")";
    }

    std::string number_expr(Choices& c, int depth) {
        // The head's comparisons read floats, as its program reads them in place.
        if (head_) return float_expr(c, depth);
        return c.pick(3) == 1 ? int_expr(c, depth) : float_expr(c, depth);
    }

    static std::string compare_text(Choices& c) { return op_text(c, OperatorKind::Comparison); }
    // The comparisons of order alone.
    static std::string order_text(Choices& c) {
        return op_text(c, OperatorKind::Comparison, {Operator::Eq, Operator::Ne});
    }

    // Two variables crossing, as scripts write it by hand: now one way, on
    // the bar before the other, joined by an and (or an or).
    static std::string crossing(Choices& c, const Var& a, const Var& b) {
        const bool up = c.pick(2) == 0;
        return "(" + a.name + (up ? " > " : " < ") + b.name + (c.pick(3) == 2 ? " or " : " and ") + a.name + "[1]" +
               (c.pick(2) ? (up ? " < " : " > ") : (up ? " <= " : " >= ")) + b.name + "[1])";
    }

    // After the head's plain stores, now and then two trees of the bar's
    // prices stored and their crossing, stored as a flag: the steady
    // program's crossing reads each variable and its past in a place of
    // its own, and these two cross on many bars.
    std::string head_crossing(Choices& c) {
        if (c.pick(2) == 0) return "";
        static constexpr const char* kTrees[] = {"(high + low) / 2", "(open + close) / 2", "close - 0.25",
                                                 "open + 0.25"};
        const unsigned i = c.pick(4), j = (i + 1 + c.pick(3)) % 4;
        const Var a{fresh("v"), Type::Float, 0, true}, b{fresh("v"), Type::Float, 0, true};
        std::string s = "float " + a.name + " = " + kTrees[i] + "\nfloat " + b.name + " = " + kTrees[j] + "\n";
        vars_.push_back(a);
        vars_.push_back(b);
        const std::string name = fresh("v");
        s += "bool " + name + " = " + crossing(c, a, b) + "\n";
        vars_.push_back({name, Type::Bool, 0, true});
        return s;
    }

    std::string bool_expr(Choices& c, int depth) {
        if (depth <= 0 && head_) {
            // A comparison of the bar's prices, na on a bar without them.
            const std::string a = float_leaf(c, 0);
            return "(" + a + compare_text(c) + float_leaf(c, 0) + ")";
        }
        if (depth <= 0) {
            const unsigned leaf = c.pick(plain_ ? 2 : 3);
            // A past value compared, whose offset may fail: under an and, an
            // or or a not, as a ternary's condition, the failure must still
            // stop the script.
            if (leaf == 2) return "(" + history(c, 0, Type::Float) + compare_text(c) + float_literal(c) + ")";
            if (const Var* v = leaf == 1 ? pick_var(c, Type::Bool) : nullptr) return v->name;
            // The bar's own flag, which the host gives with the bars.
            if (!plain_ && c.rarely(5)) return "session.isfirstbar";
            return c.pick(2) ? "false" : "true";
        }
        // The head's conditions: as many ands and ors, and nots, as comparisons.
        static constexpr unsigned kHead[] = {0, 1, 3, 3, 4, 4, 8};
        unsigned form = head_ ? kHead[c.pick(7)] : c.pick(plain_ ? 6 : 10);
        if (plain_ && !head_ && form >= 4) {
            // A loop's test of two past prices at one offset against two
            // variables, as a search for a range writes it.
            form = 0;
            const Var* counter = nullptr;
            for (const Var& v : vars_)
                if (v.type == Type::Int && !v.can_assign) counter = &v;
            const Var* a = pick_var(c, Type::Float, true);
            const Var* b = pick_var(c, Type::Float, true);
            if (a && b) {
                static constexpr const char* kPrices[] = {"high", "low", "close", "open"};
                const std::string at = counter && c.pick(3) != 2 ? counter->name : "1";
                const std::string l = std::string(kPrices[c.pick(4)]) + "[" + at + "]" + order_text(c) + a->name;
                const std::string r = std::string(kPrices[c.pick(4)]) + "[" + at + "]" + order_text(c) + b->name;
                return "(" + l + (c.pick(2) ? " or " : " and ") + r + ")";
            }
        }
        if (form == 8) {
            const Var* a = pick_var(c, Type::Float);
            const Var* b = pick_var(c, Type::Float);
            if (a && b) return crossing(c, *a, *b);
        }
        if (form == 9) {
            // An and (an or) whose left side decides on the first bars, its
            // right one a past value at an offset that is na on a bar without
            // a close: before version 6 the right side is made all the same,
            // and fails there.
            const bool is_and = c.pick(2) == 0;
            const std::string left =
                "(bar_index" + std::string(is_and ? " > " : " < ") + std::to_string(10 + c.pick(8)) + ")";
            const std::string right =
                "(" + std::string(kFields[c.pick(5)]) + "[int(close) % 3]" + compare_text(c) + float_literal(c) + ")";
            return "(" + left + (is_and ? " and " : " or ") + right + ")";
        }
        switch (form) {
            case 0:
            case 1:
            case 2: {
                return "(" + number_expr(c, depth - 1) + compare_text(c) + number_expr(c, depth - 1) + ")";
            }
            case 3:
                return "(" + bool_expr(c, depth - 1) + (c.pick(2) ? " and " : " or ") + bool_expr(c, depth - 1) + ")";
            case 4: return "not " + bool_expr(c, depth - 1);
            case 5: return "na(" + number_expr(c, depth - 1) + ")";
            case 6: {
                const std::string s = str_expr(c, depth - 1);
                return "(" + s + (c.pick(2) ? " == " : " != ") + str_expr(c, depth - 1) + ")";
            }
            default:
                if (const Var* v = pick_var(c, Type::Bool)) return v->name;
                return "(bar_index % 2 == 0)";
        }
    }

    std::string str_expr(Choices& c, int depth) {
        if (depth <= 0) {
            if (const Var* v = pick_var(c, Type::Str)) return v->name;
            return c.pick(2) ? "\"a\"" : "\"\"";
        }
        switch (c.pick(4)) {
            case 0: return str_expr(c, 0);
            case 1: return "str.tostring(" + number_expr(c, depth - 1) + ")";
            case 2: return "(" + str_expr(c, depth - 1) + " + " + str_expr(c, depth - 1) + ")";
            default:
                return "(" + bool_expr(c, depth - 1) + " ? " + str_expr(c, depth - 1) + " : " + str_expr(c, depth - 1) +
                       ")";
        }
    }

    std::string expr_of(Choices& c, Type t, int depth) {
        switch (t) {
            case Type::Int: return int_expr(c, depth);
            case Type::Float: return float_expr(c, depth);
            case Type::Bool: return bool_expr(c, depth);
            default: return str_expr(c, depth);
        }
    }

    static const char* type_name(Type t) {
        switch (t) {
            case Type::Int: return "int";
            case Type::Float: return "float";
            case Type::Bool: return "bool";
            default: return "string";
        }
    }

    // ---- statements

    // A block of one to three statements at `depth` (its indent), its own
    // variables gone after it.
    std::string block(Choices& c, int depth) {
        const std::size_t kept = vars_.size();
        ++scope_;
        std::string s;
        const unsigned n = 1 + c.pick(3);
        for (unsigned k = 0; k < n; ++k) s += statement(c, depth, false);
        --scope_;
        vars_.resize(kept);
        return s;
    }

    // A loop bound: small ints and floats, computed from the bar or a
    // variable (na among them), so that loops stay short.
    std::string bound(Choices& c, bool& is_float, std::vector<std::string>& ahead) {
        switch (c.pick(10)) {
            case 0:
            case 1: return std::to_string(c.pick(6));
            case 2: return "bar_index % 4";
            case 3:
                if (const Var* v = pick_var(c, Type::Int)) return v->name + " % 5";
                return "2";
            case 4: {
                // A float of its own less one, declared before the loop
                // (`ahead`), which no pass sets: as a loop from 0 to n - 1 ends.
                is_float = true;
                const std::string e = fresh("e");
                const Var* v = pick_var(c, Type::Float);
                ahead.push_back("float " + e + " = " + (v ? v->name + " % 3" : std::string("close % 4")) + "\n");
                return e + " - 1";
            }
            case 5: is_float = true; return c.pick(2) ? "2.5" : "0.5";
            case 6: is_float = true; return "close % 4";
            case 7:
                if (const Var* v = pick_var(c, Type::Float)) {
                    is_float = true;
                    return v->name + " % 3";
                }
                return "3";
            case 8: return "int(close % 5)";
            default: return "-" + std::to_string(c.pick(3));
        }
    }

    std::string for_loop(Choices& c, int depth) {
        bool is_float = false;
        std::vector<std::string> ahead;
        const std::string from = bound(c, is_float, ahead);
        const std::string to = bound(c, is_float, ahead);
        std::string step;
        switch (c.pick(8)) {
            case 1: step = " by 1"; break;
            case 2: step = " by 2"; break;
            case 3:
                step = " by 0.5";
                is_float = true;
                break;
            case 4:
                step = " by 1.5";
                is_float = true;
                break;
            default: break;
        }
        const std::string k = fresh("k");
        std::string s;
        for (const std::string& line : ahead) s += pad(depth) + line;
        const std::size_t for_at = s.size();
        s += pad(depth) + "for " + k + " = " + from + " to " + to + step + "\n";
        const std::size_t kept = vars_.size();
        vars_.push_back({k, is_float ? Type::Float : Type::Int, scope_ + 1, false});
        ++loops_;
        // A leave or skip first, on a condition, where the body asks for one.
        if (const unsigned jump = c.pick(8); jump >= 6) {
            s += pad(depth + 1) + "if " + bool_expr(c, 1) + "\n";
            s += pad(depth + 2) + (jump == 6 ? "break" : "continue") + "\n";
        }
        // Most bodies plain arithmetic, as the straight programs take them.
        const bool was_plain = plain_;
        plain_ = plain_ || c.pick(4) != 1;
        // Some summing into a variable outside the loop a pure call, as a
        // loop of powers does, or the counter times another variable (both
        // held in registers while the loop runs, where no pass sets it), or
        // another's past value at an int plus or minus the counter, as a
        // window copied into an array reads it (its offset 0, negative or na
        // on some passes).
        if (const unsigned sum = plain_ ? c.pick(5) : 0; sum != 0) {
            std::vector<const Var*> top;
            for (const Var& v : vars_)
                if (v.scope == 0 && v.type == Type::Float && v.can_assign) top.push_back(&v);
            if (!top.empty()) {
                const unsigned at = c.pick(unsigned(top.size()));
                // The counter times another variable, which no pass may set.
                const std::string by = top.size() > 1 ? top[(at + 1) % top.size()]->name : float_leaf(c, 0);
                // Or another's past value at an int declared before the loop,
                // made of what is known there (the counter, the last
                // variable yet, set aside while it is made), na now and then.
                std::string past;
                if (sum == 4 && !is_float) {
                    const std::string n = fresh("n");
                    const Var counter = vars_.back();
                    vars_.pop_back();
                    s.insert(for_at, pad(depth) + "int " + n + " = " + (c.rarely(4) ? "na" : int_expr(c, 1)) + "\n");
                    vars_.push_back(counter);
                    past = top[(at + 1) % top.size()]->name + "[" + n + (c.pick(2) ? " - " : " + ") + k + "]";
                }
                // Or float() of the counter and another int, as a search's
                // distances are.
                const std::string add = sum == 1   ? pure_call(c, 2)
                                        : sum == 2 ? k + " * " + by
                                        : sum == 4 && !is_float
                                            ? past
                                            : "float(" + k + (c.pick(2) ? " - " : " + ") + int_var(c, k) + ")";
                s += pad(depth + 1) + top[at]->name + " += " + add + "\n";
            }
        }
        // Now and then a sum set from a float literal as each pass starts and
        // a loop of its own inside the pass, as a search over windows writes
        // them: the pass a program around the inner loop's statement.
        if (depth < 2 && c.pick(4) == 0) {
            const std::string z = fresh("z");
            s += pad(depth + 1) + "float " + z + " = " + (c.pick(2) ? "0.0" : "1.5") + "\n";
            vars_.push_back({z, Type::Float, scope_ + 1, true});
            s += for_loop(c, depth + 1);
        }
        s += block(c, depth + 1);
        plain_ = was_plain;
        --loops_;
        vars_.resize(kept);
        return s;
    }

    std::string declare(Choices& c, int depth, bool top) {
        static constexpr Type kTypes[] = {Type::Float, Type::Int, Type::Bool, Type::Str};
        const Type t = plain_ ? (c.rarely(head_ ? 3 : 4) ? Type::Bool : Type::Float) : kTypes[c.pick(4)];
        std::string kw;
        if (top) {
            const unsigned q = c.pick(5);
            kw = q == 3 ? "var " : q == 4 ? "varip " : "";
        }
        const std::string name = fresh("v");
        std::string value;
        // na for a number, as a declaration's type lets it be.
        if ((t == Type::Float || t == Type::Int) && c.rarely(6)) value = "na";
        // A var declaration's value now and then a built-in's call alone,
        // which runs on the first bar only.
        else if (!kw.empty() && t == Type::Float && c.rarely(3)) value = call(c, 3);
        else value = expr_of(c, t, 3);
        vars_.push_back({name, t, scope_, true});
        return pad(depth) + kw + type_name(t) + " " + name + " = " + value + "\n";
    }

    std::string assign(Choices& c, int depth) {
        static constexpr Type kTypes[] = {Type::Float, Type::Int, Type::Bool, Type::Str};
        const Type t = plain_ ? (c.rarely(4) ? Type::Bool : Type::Float) : kTypes[c.pick(4)];
        const Var* v = pick_var(c, t, true);
        if (!v) return declare(c, depth, false);
        const std::string name = v->name;
        // A window's running sum kept by hand, as scripts write an average:
        // a price added, and the one that leaves the window taken away.
        if (t == Type::Float && c.rarely(6)) {
            const std::string k = std::to_string(1 + c.pick(4));
            const std::string price = kFields[c.pick(4)];
            return pad(depth) + name + " := " + name + " + " + price + " - (bar_index >= " + k + " ? " + price + "[" +
                   k + "] : 0.0)\n";
        }
        if ((t == Type::Float || t == Type::Int) && c.pick(2)) {
            // /= of an int makes a float, which an int can't hold.
            const std::string op = t == Type::Int
                                       ? op_text(c, OperatorKind::Arithmetic, {Operator::Div, Operator::Mod}, true)
                                       : op_text(c, OperatorKind::Arithmetic, {}, true);
            return pad(depth) + name + op + expr_of(c, t, 2) + "\n";
        }
        return pad(depth) + name + " := " + expr_of(c, t, 3) + "\n";
    }

    std::string array_statement(Choices& c, int depth, bool top) {
        if (arrays_.empty() || (top && c.pick(3) == 0)) {
            if (!top) return assign(c, depth);
            const std::string a = fresh("a");
            std::string size;
            switch (c.pick(3)) {
                case 0: size = "3"; break;
                case 1: size = "0"; break;
                default: size = int_expr(c, 1); break;  // may be na or negative
            }
            // Some of a size alone (items na), a call of one argument.
            const std::string fill = c.pick(3) == 0 ? "" : ", " + float_expr(c, 1);
            const std::string s =
                pad(depth) + (c.pick(2) ? "var " : "") + a + " = array.new_float(" + size + fill + ")\n";
            arrays_.push_back(a);
            return s;
        }
        const std::string& a = arrays_[c.pick(unsigned(arrays_.size()))];
        switch (c.pick(4)) {
            case 0: return pad(depth) + "array.push(" + a + ", " + float_expr(c, 2) + ")\n";
            case 1: return pad(depth) + "array.set(" + a + ", " + index(c, 1, a) + ", " + float_expr(c, 2) + ")\n";
            case 2:
                return pad(depth) + a + ".set(" + index(c, 1, a) + ", " + a + ".get(" + index(c, 1, a) + ") + " +
                       float_expr(c, 1) + ")\n";
            default:
                // Kept short: an array that grows on every bar and pass stays small.
                return pad(depth) + "if array.size(" + a + ") > 6\n" + pad(depth + 1) + "array.shift(" + a + ")\n";
        }
    }

    std::string plot(Choices& c) {
        ++top_plots_;
        switch (c.pick(4)) {
            case 0: return "plot(" + float_expr(c, 3) + ")\n";
            case 1: return "plot(" + call(c, 2) + ")\n";
            case 2: return "plot(" + bool_expr(c, 2) + " ? " + call(c, 2) + " : " + float_expr(c, 1) + ")\n";
            default: return "plot(" + int_expr(c, 2) + ")\n";
        }
    }

    std::string statement(Choices& c, int depth, bool top) {
        // Nested blocks stop at a depth whatever the bytes say.
        const bool nest = depth < 3;
        if (quiet_ && top) return quiet_store(c);
        // A plain loop body mostly works on the variables outside it.
        if (plain_ && c.pick(2) == 1) return assign(c, depth);
        switch (c.pick(top ? 10 : 8)) {
            case 9:
                if (!nest) return assign(c, depth);
                return for_loop(c, depth);
            case 0:
            case 1: return declare(c, depth, top);
            case 2:
            case 3: return assign(c, depth);
            case 4:
                if (!nest) return assign(c, depth);
                {
                    std::string s = pad(depth) + "if " + bool_expr(c, 2) + "\n" + block(c, depth + 1);
                    if (c.pick(2)) s += pad(depth) + "else\n" + block(c, depth + 1);
                    return s;
                }
            case 5:
                if (!nest) return assign(c, depth);
                return for_loop(c, depth);
            case 6: return array_statement(c, depth, top);
            case 7:
                if (loops_ > 0 && !top) {
                    const bool leave = c.pick(2);
                    return pad(depth) + "if " + bool_expr(c, 1) + "\n" + pad(depth + 1) +
                           (leave ? "break" : "continue") + "\n";
                }
                return nest ? for_loop(c, depth) : declare(c, depth, top);
            default: return plot(c);
        }
    }

    std::string quiet_store(Choices& c) {
        // The table's calls of a source and a length (ta.change last: it
        // alone takes numbers only, leaving a NaN to its handler).
        static const auto calls = numeric_builtins_where([](const NumericBuiltin& b) {
            return !b.pure && !b.gives_bool && b.params.size() >= 2 && b.series == 1 && (b.lengths & 2);
        });
        const std::string name = fresh("v");
        std::string value;
        const unsigned kind = c.pick(4);
        if (kind == 3) {
            // A condition, stored as a bool, as the head's plain stores make them.
            plain_ = head_ = true;
            value = bool_expr(c, 3);
            plain_ = head_ = false;
            vars_.push_back({name, Type::Bool, 0, true});
            return "bool " + name + " = " + value + "\n";
        }
        if (kind == 2) {
            plain_ = true;
            value = float_expr(c, 2);
            plain_ = false;
        } else {
            const Var* v = c.pick(2) ? pick_var(c, Type::Float) : nullptr;
            value = calls[c.pick(unsigned(calls.size()))]->name + "(" + (v ? v->name : kFields[c.pick(5)]) + ", " +
                    std::to_string(c.pick(2) ? 16 + 4 * c.pick(3) : 1 + c.pick(5)) + ")";
        }
        vars_.push_back({name, Type::Float, 0, true});
        // Now and then a var declaration's call, which runs on the first bar alone.
        return (kind < 2 && c.rarely(4) ? "var float " : "float ") + name + " = " + value + "\n";
    }

    // A function of one or two series parameters: a local and a value that
    // reads them (their history and ta.* of them among it); or one
    // expression, which a call puts in place in the caller's tree, and which
    // may leave its second parameter unread.
    std::string function(Choices& c) {
        const Fn f{fresh("f"), 1 + int(c.pick(2))};
        std::string head = f.name + "(";
        const std::vector<Var> outside = std::move(vars_);
        vars_.clear();
        for (int k = 0; k < f.params; ++k) {
            const std::string p = "p" + std::to_string(k);
            head += (k ? ", " : "") + p;
            vars_.push_back({p, Type::Float, 1, false});
        }
        in_fn_ = true;
        std::string s;
        const bool one_line = c.rarely(3);
        if (one_line || c.pick(3) == 1) {
            // One expression, which lowering puts in place at the calls
            // where it only reads: on the head's line, or of plain
            // arithmetic on the next.
            if (f.params == 2 && c.pick(2)) vars_.pop_back();
            plain_ = !one_line;
            s = head + (one_line ? ") => " : ") =>\n    ") + float_expr(c, 3) + "\n";
            plain_ = false;
        } else {
            s = head + ") =>\n";
            const std::string t = fresh("t");
            s += "    float " + t + " = " + float_expr(c, 2) + "\n";
            vars_.push_back({t, Type::Float, 1, true});
            s += "    " + float_expr(c, 3) + "\n";
        }
        in_fn_ = false;
        vars_ = outside;
        fns_.push_back(f);
        return s;
    }

    // A search's function after the script's first variables: a pass over
    // a few bars testing a bool local and then a price against a bound
    // moved by an operator on the script's variables (atr * mult), which the
    // function reads but can't change, in an if in its loop and one after.
    std::string scan_function(Choices& c) {
        // A variable of the script's own for the bounds to read, at least.
        const std::string g = fresh("v");
        std::string s = "float " + g + " = " + float_expr(c, 2) + "\n";
        const Var own{g, Type::Float, 0, true};
        const Fn f{fresh("f"), 2};
        const auto outer = [&] {
            std::vector<const Var*> fit{&own};
            for (const Var& v : vars_)
                if (v.scope == 0 && (v.type == Type::Float || v.type == Type::Int)) fit.push_back(&v);
            if (c.rarely(5)) return c.pick(2) ? float_literal(c) : int_literal(c);
            return fit[c.pick(unsigned(fit.size()))]->name;
        };
        const auto bound = [&] {
            const std::string a = outer();
            return "(" + a + op_text(c, OperatorKind::Arithmetic) + outer() + ")";
        };
        const std::string up = fresh("t"), held = fresh("t"), n = fresh("t"), lvl = fresh("t");
        const std::string field = kFields[c.pick(4)], logic = c.pick(3) == 2 ? " or " : " and ";
        const unsigned last = 1 + c.pick(4);
        // Half of them read an array of the script's by the loop's counter,
        // its items unlike each other, now and then one past its end.
        std::string items;
        if (c.pick(2)) {
            const std::string a = fresh("a");
            const unsigned size = c.rarely(5) ? last : last + 1;
            s += a + " = array.new_float(" + std::to_string(size) + ", " + float_expr(c, 1) + ")\n";
            s += "array.set(" + a + ", 0, " + float_expr(c, 1) + ")\n";
            s += "array.set(" + a + ", " + std::to_string(size - 1) + ", " + float_expr(c, 1) + ")\n";
            arrays_.push_back(a);
            items = a;
        }
        s += f.name + "(p0, p1) =>\n";
        s += "    bool " + up + " = p0" + order_text(c) + "p1\n";
        s += "    bool " + held + " = true\n    float " + n + " = 0.0\n";
        s += "    for i = 0 to " + std::to_string(last) + "\n";
        s += "        float " + lvl + " = p0 + float(i) * 0.5\n";
        if (!items.empty()) s += "        " + lvl + " += array.get(" + items + ", i)\n";
        s += "        if " + up + logic + lvl + order_text(c) + field + "[i] - " + bound() + "\n";
        s += "            " + held + " := false\n";
        s += "        if not " + up + " and " + lvl + compare_text(c) + field + "[i] + " + bound() + "\n";
        s += "            " + n + " += " + bound() + "\n";
        s += "    if " + held + logic + "p1" + order_text(c) + bound() + "\n";
        s += "        " + n + " -= 0.5\n";
        s += "    " + held + " ? " + n + " : -" + n + "\n";
        fns_.push_back(f);
        // Called at once too, its value plotted (the variables picked later
        // are the same with it or without it).
        s += "plot(" + f.name + "(" + float_expr(c, 2) + ", " + float_expr(c, 2) + "))\n";
        ++top_plots_;
        return s;
    }

    // A statistic's loop over an array of the script's own by its counter,
    // the items summed: alone, beside a variable on either side, squared;
    // na items and a variable na on some bars (a sum na from then on), and
    // now and then an index one past the end. Its sum is plotted here: the
    // variables the rest of the script picks from stay as they were.
    std::string item_loop(Choices& c) {
        const std::string a = fresh("a"), m = fresh("v"), sum = fresh("v");
        const unsigned size = 2 + c.pick(3);
        std::string s = a + " = array.new_float(" + std::to_string(size) + ", " + float_leaf(c, 0) + ")\n";
        s += "array.set(" + a + ", 0, " + float_leaf(c, 0) + ")\n";
        s += "float " + m + " = " + float_leaf(c, 0) + "\nfloat " + sum + " = 0.0\n";
        s += "for i = 0 to " + std::to_string(c.rarely(8) ? size : size - 1) + "\n";
        const std::string item = "array.get(" + a + ", i)";
        switch (c.pick(4)) {
            case 0: s += "    " + sum + " += " + item + "\n"; break;
            case 1:
                s += "    " + sum + " += (" + item + " - " + m + ") * 2.0 + (" + m + " - " + item + ") / 4.0\n";
                break;
            case 2: s += "    " + sum + " += " + item + " * " + item + " - " + m + " / " + item + "\n"; break;
            default: s += "    " + sum + " += math.pow(" + item + " - " + m + ", 2)\n"; break;
        }
        ++top_plots_;
        return s + "plot(" + sum + ")\n";
    }

    std::string build(const std::vector<Chunk>& chunks) {
        static const Chunk none;
        Choices head(chunks.empty() ? none : chunks[0]);
        version_ = head.pick(2) ? 6 : 5;
        quiet_ = head.rarely(6);
        std::string s = "//@version=" + std::to_string(version_) + "\nindicator(\"g\")\n";
        const unsigned fns = head.pick(3);
        for (unsigned k = 0; k < fns; ++k) s += function(head);
        // Plain float stores first, as a steady body's straight program takes them.
        plain_ = head_ = true;
        for (unsigned k = head.pick(4); k > 0; --k) s += declare(head, 0, false);
        s += head_crossing(head);
        plain_ = head_ = false;
        if (head.pick(3) != 0) s += scan_function(head);
        if (head.pick(3) == 0) s += item_loop(head);
        for (std::size_t k = 1; k < chunks.size(); ++k) {
            Choices c(chunks[k]);
            s += statement(c, 0, true);
        }
        // Every number, condition and text of the top level plotted, so that
        // any difference in a variable shows.
        int plots = 0;
        for (const Var& v : vars_) {
            if (v.scope != 0 || plots + top_plots_ >= 48) continue;
            ++plots;
            switch (v.type) {
                case Type::Bool: s += "plot(" + v.name + " ? 1 : 0)\n"; break;
                case Type::Str: s += "plot(str.length(" + v.name + "))\n"; break;
                default: s += "plot(" + v.name + ")\n"; break;
            }
        }
        for (const std::string& a : arrays_)
            if (plots + top_plots_ < 48) {
                ++plots;
                s += "plot(array.size(" + a + ") > 0 ? array.sum(" + a + ") : -1)\n";
            }
        for (const std::string& a : arrays_)
            if (plots + top_plots_ < 48) {
                ++plots;
                s += "plot(array.max(" + a + ") - array.min(" + a + "))\n";
            }
        if (plots + top_plots_ == 0) s += "plot(close)\n";
        return s;
    }
};

// The script of `chunks`.
inline std::string script_of(const std::vector<Chunk>& chunks) { return ScriptMaker::make(chunks); }

// libFuzzer's bytes as chunks: each chunk's first byte gives its length.
inline std::vector<Chunk> chunks_of(const std::uint8_t* data, std::size_t size) {
    std::vector<Chunk> out;
    std::size_t at = 0;
    while (at < size && out.size() < 24) {
        const std::size_t n = std::min<std::size_t>(1 + data[at] % 48, size - at - 1);
        ++at;
        out.emplace_back(data + at, data + at + n);
        at += n;
    }
    return out;
}

}  // namespace orv::pine::test_gen
