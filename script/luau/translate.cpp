#include "script/luau/translate.hpp"

#include <cctype>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "script/luau/translate_lexer.hpp"

namespace orv::script::luau {

namespace {

using lexing::quote;
using lexing::SyntaxError;
using lexing::T;
using lexing::Token;

enum Prio { kUnary = 8 };
struct BinOp {
    std::string_view op;
    int left, right;
};
constexpr BinOp kBinOps[] = {{"+", 6, 6},  {"-", 6, 6},  {"*", 7, 7},   {"/", 7, 7}, {"%", 7, 7},  {"//", 7, 7},
                             {"^", 10, 9}, {"..", 5, 4}, {"==", 3, 3},  {"<", 3, 3}, {"<=", 3, 3}, {"~=", 3, 3},
                             {">", 3, 3},  {">=", 3, 3}, {"and", 2, 2}, {"or", 1, 1}};

class Translator {
public:
    explicit Translator(std::vector<Token> toks) : t_(std::move(toks)) {}

    std::string run() {
        mark_ta_ = ta_only_called();
        funcs_.push_back({true, {}});
        block();
        if (!failed_ && cur().kind != T::Eof) error(fmt::format("Expected <eof>, got {}", describe(cur())));
        pad(t_.back().line);
        // On the first line, so every later token keeps its line.
        if (ta_sites_ > 0)
            out_.insert(0, fmt::format("local {} = {}({}); ", kTaSitesLocal, kTaSiteListHelper, ta_sites_));
        return std::move(out_);
    }
    bool failed() const { return failed_; }
    const SyntaxError& error_info() const { return err_; }

private:
    struct Loop {
        std::size_t body_start = 0;
        bool has_continue = false;
        std::vector<std::size_t> breaks;  // buffer offsets of "do break end" for real breaks
    };
    struct Func {
        bool vararg;
        std::vector<Loop> loops;
    };

    // Whether every use of the name `ta` is a call `ta.name(...)`: only then is
    // `ta` surely the host's table (not a local, a parameter or an alias), and
    // only then do its calls get their places.
    bool ta_only_called() const {
        auto op = [&](std::size_t i, std::string_view o) {
            return i < t_.size() && t_[i].kind == T::Op && t_[i].text == o;
        };
        for (std::size_t i = 0; i < t_.size(); ++i) {
            if (t_[i].kind != T::Name || t_[i].text != "ta") continue;
            if (i > 0 && (op(i - 1, ".") || op(i - 1, ":"))) continue;                             // a field named ta
            if (i > 0 && t_[i - 1].kind == T::Name && t_[i - 1].text == "function") return false;  // defines one
            if (!op(i + 1, ".") || i + 2 >= t_.size() || t_[i + 2].kind != T::Name || !op(i + 3, "(")) return false;
        }
        return true;
    }
    bool at_ta_call() const {
        return mark_ta_ && is_name("ta") && peek(1).kind == T::Op && peek(1).text == "." && peek(2).kind == T::Name &&
               peek(3).kind == T::Op && peek(3).text == "(";
    }

    const Token& cur() const { return t_[p_]; }
    const Token& peek(std::size_t k = 1) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
    bool is_op(std::string_view o) const { return cur().kind == T::Op && cur().text == o; }
    bool is_name(std::string_view n) const { return cur().kind == T::Name && cur().text == n; }
    static bool keyword(const Token& t) {
        static constexpr std::string_view kws[] = {"and", "break",    "do",     "else", "elseif", "end",   "false",
                                                   "for", "function", "if",     "in",   "local",  "nil",   "not",
                                                   "or",  "repeat",   "return", "then", "true",   "until", "while"};
        if (t.kind != T::Name) return false;
        for (auto k : kws)
            if (k == t.text) return true;
        return false;
    }
    static std::string describe(const Token& t) {
        if (t.kind == T::Eof) return "<eof>";
        return "'" + t.text + "'";
    }

    // Nesting is bounded as the engine's own parser bounds it, and with its
    // message: deep text must end as a syntax error, not exhaust the stack.
    static constexpr int kMaxLevels = 200;
    struct Level {
        Translator& t;
        explicit Level(Translator& tr) : t(tr) {
            if (++t.depth_ > kMaxLevels) t.error("chunk has too many syntax levels");
        }
        ~Level() { --t.depth_; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
    };

    void error(std::string msg, std::size_t line = 0) {
        if (failed_) return;
        failed_ = true;
        err_ = {std::move(msg), line ? line : cur().line};
        p_ = t_.size() - 1;
    }

    // Output
    void pad(std::size_t line) {
        while (out_line_ < line) {
            out_ += '\n';
            ++out_line_;
        }
    }
    void sep() {
        if (!out_.empty() && out_.back() != '\n' && out_.back() != ' ') out_ += ' ';
    }
    void emit(const Token& t) {
        pad(t.line);
        sep();
        out_ += t.text;
    }
    void raw(std::string_view s) {
        sep();
        out_ += s;
    }
    void take() {
        emit(cur());
        if (p_ + 1 < t_.size()) ++p_;
    }
    void skip() {
        if (p_ + 1 < t_.size()) ++p_;
    }
    void expect(std::string_view what, std::string_view context, std::size_t open_line = 0) {
        if ((cur().kind == T::Op || cur().kind == T::Name) && cur().text == what) {
            take();
            return;
        }
        if (open_line)
            error(fmt::format("Expected '{}' (to close '{}' at line {}), got {}", what, context, open_line,
                              describe(cur())));
        else error(fmt::format("Expected '{}' when parsing {}, got {}", what, context, describe(cur())));
    }
    std::string name_token(std::string_view context) {
        if (cur().kind != T::Name || keyword(cur())) {
            error(fmt::format("Expected identifier when parsing {}, got {}", context, describe(cur())));
            return {};
        }
        std::string n = cur().text;
        take();
        return n;
    }
    // Inserts text at an earlier buffer offset (after any blanks there).
    void insert_at(std::size_t pos, std::string_view text) {
        while (pos < out_.size() && (out_[pos] == ' ' || out_[pos] == '\n')) ++pos;
        out_.insert(pos, std::string(text) + " ");
    }

    // Types: skipped, never emitted.
    void skip_balanced() {
        int depth = 0;
        while (cur().kind != T::Eof) {
            if (cur().kind == T::Op) {
                const std::string& o = cur().text;
                if (o == "(" || o == "{" || o == "[" || o == "<") ++depth;
                else if (o == ")" || o == "}" || o == "]" || o == ">") --depth;
            }
            skip();
            if (depth <= 0) return;
        }
    }
    void skip_type() {
        Level level(*this);
        while (is_op("|") || is_op("&")) skip();
        skip_simple_type();
        while (!failed_) {
            if (is_op("?")) {
                skip();
            } else if (is_op("|") || is_op("&")) {
                skip();
                skip_simple_type();
            } else {
                break;
            }
        }
    }
    void skip_simple_type() {
        const Token& t = cur();
        if (t.kind == T::String || t.kind == T::InterpSimple) return skip();
        if (is_op("(")) {
            skip_balanced();
            if (is_op("->")) {
                skip();
                skip_type();
            }
            return;
        }
        if (is_op("{")) return skip_balanced();
        if (is_op("<")) {
            skip_balanced();
            if (is_op("(")) skip_balanced();
            if (is_op("->")) {
                skip();
                skip_type();
            }
            return;
        }
        if (is_op("...")) {
            skip();
            return skip_type();
        }
        if (t.kind == T::Name) {
            const bool is_typeof = t.text == "typeof";
            skip();
            if (is_typeof && is_op("(")) return skip_balanced();
            while (is_op(".") && peek().kind == T::Name) skip(), skip();
            if (is_op("<")) skip_balanced();
            if (is_op("...")) skip();
            return;
        }
        error(fmt::format("Expected type, got {}", describe(t)));
    }
    void skip_generics() {
        if (is_op("<")) skip_balanced();
    }

    // Statements
    bool block_end() const {
        if (cur().kind == T::Eof) return true;
        if (cur().kind != T::Name) return false;
        const std::string& n = cur().text;
        return n == "end" || n == "else" || n == "elseif" || n == "until";
    }
    void block() {
        Level level(*this);
        while (!failed_ && !block_end()) {
            if (is_name("return")) {
                take();
                if (!block_end() && !is_op(";")) explist();
                if (is_op(";")) take();
                if (!block_end()) error(fmt::format("Expected <eof>, got {}", describe(cur())));
                return;
            }
            statement();
        }
    }

    void loop_body(std::string_view closer, std::string_view opener, std::size_t open_line) {
        Func& f = funcs_.back();
        f.loops.push_back({out_.size(), false, {}});
        block();
        Loop loop = std::move(funcs_.back().loops.back());
        funcs_.back().loops.pop_back();
        if (loop.has_continue) {
            std::string flag = fmt::format("__orv_brk{}", ++flag_count_);
            // Real breaks set the flag first. The body is rebuilt in one pass:
            // an insertion per break would make many breaks cost the square
            // of the body's length.
            const std::string set_flag = fmt::format("{} = true ", flag);
            std::string body = fmt::format(" local {} = false repeat", flag);
            body.reserve(body.size() + out_.size() - loop.body_start + loop.breaks.size() * set_flag.size());
            std::size_t from = loop.body_start;
            for (std::size_t at : loop.breaks) {
                body.append(out_, from, at + 3 - from);  // after "do "
                body += set_flag;
                from = at + 3;
            }
            body.append(out_, from);
            out_.resize(loop.body_start);
            out_ += body;
            raw(fmt::format("until true if {} then break end", flag));
        }
        if (!failed_) expect(closer, opener, open_line);
    }

    void statement() {
        const Token& t = cur();
        if (is_op(";")) return take();
        if (is_op("@")) {  // attributes such as @native
            skip();
            if (cur().kind == T::Name) skip();
            if (is_op("[")) skip_balanced();
            return;
        }
        if (t.kind == T::Name) {
            const std::string& w = t.text;
            const std::size_t line = t.line;
            if (w == "if") {
                take();
                expr();
                expect("then", "if statement");
                block();
                while (is_name("elseif")) {
                    take();
                    expr();
                    expect("then", "elseif clause");
                    block();
                }
                if (is_name("else")) {
                    take();
                    block();
                }
                return expect("end", "if", line);
            }
            if (w == "while") {
                take();
                expr();
                expect("do", "while loop");
                return loop_body("end", "while", line);
            }
            if (w == "do") {
                take();
                block();
                return expect("end", "do", line);
            }
            if (w == "repeat") {
                take();
                loop_body("until", "repeat", line);
                return expr();
            }
            if (w == "for") {
                take();
                name_token("for loop");
                if (is_op(":")) skip(), skip_type();
                if (is_op("=")) {
                    take();
                    expr();
                    expect(",", "for loop");
                    expr();
                    if (is_op(",")) take(), expr();
                } else {
                    while (is_op(",")) {
                        take();
                        name_token("for loop");
                        if (is_op(":")) skip(), skip_type();
                    }
                    expect("in", "for loop");
                    raw(kIterHelper);
                    raw("(");
                    explist();
                    raw(")");
                }
                expect("do", "for loop");
                return loop_body("end", "for", line);
            }
            if (w == "function") {
                take();
                name_token("function name");
                bool method = false;
                while (is_op(".") || is_op(":")) {
                    method = is_op(":");
                    take();
                    name_token("function name");
                    if (method) break;
                }
                return funcbody(line, method);
            }
            if (w == "local") {
                take();
                if (is_name("function")) {
                    take();
                    name_token("local function");
                    return funcbody(line, false);
                }
                name_token("local declaration");
                if (is_op(":")) skip(), skip_type();
                while (is_op(",")) {
                    take();
                    name_token("local declaration");
                    if (is_op(":")) skip(), skip_type();
                }
                if (is_op("=")) {
                    take();
                    explist();
                }
                return;
            }
            if (w == "break") {
                skip();
                auto& loops = funcs_.back().loops;
                if (loops.empty()) return error("break statement must be inside a loop", line);
                pad(line);
                sep();
                loops.back().breaks.push_back(out_.size());
                out_ += "do break end";
                return;
            }
            if (w == "continue" && continue_statement()) {
                skip();
                auto& loops = funcs_.back().loops;
                if (loops.empty()) return error("continue statement must be inside a loop", line);
                loops.back().has_continue = true;
                pad(line);
                raw("do break end");
                return;
            }
            if ((w == "type" && peek().kind == T::Name && !keyword(peek()) &&
                 (peek(2).text == "=" || peek(2).text == "<")) ||
                (w == "export" && peek().kind == T::Name && peek().text == "type")) {
                if (w == "export") skip();
                skip();
                if (is_name("function")) {  // type functions run at check time only
                    skip();
                    skip();
                    skip_balanced();
                    int depth = 1;
                    while (cur().kind != T::Eof && depth > 0) {
                        if (cur().kind == T::Name && (cur().text == "function" || cur().text == "do" ||
                                                      cur().text == "then" || cur().text == "repeat"))
                            ++depth;
                        if (cur().kind == T::Name && (cur().text == "end" || cur().text == "until")) --depth;
                        skip();
                    }
                    return;
                }
                skip();
                skip_generics();
                if (!is_op("="))
                    return error(fmt::format("Expected '=' when parsing type alias, got {}", describe(cur())));
                skip();
                return skip_type();
            }
        }
        expression_statement();
    }

    bool continue_statement() const {
        const Token& n = peek();
        if (n.kind == T::Op) {
            static constexpr std::string_view no[] = {
                "(", "=", ".", "[", ":", ",", "{", "+=", "-=", "*=", "/=", "//=", "%=", "^=", "..="};
            for (auto o : no)
                if (n.text == o) return false;
        }
        return n.kind != T::String && n.kind != T::InterpSimple && n.kind != T::InterpBegin;
    }

    void expression_statement() {
        const std::size_t start = out_.size();
        const std::size_t line = cur().line;
        bool call = false;
        suffixedexp(call);
        if (failed_) return;
        if (is_op("=") || is_op(",")) {
            while (is_op(",")) {
                take();
                bool c2 = false;
                suffixedexp(c2);
            }
            expect("=", "assignment");
            return explist();
        }
        static constexpr std::string_view compound[] = {"+=", "-=", "*=", "/=", "//=", "%=", "^=", "..="};
        for (auto op : compound)
            if (is_op(op)) {
                const Suffix last = last_;
                std::string bin(op.substr(0, op.size() - 1));
                std::string target;
                if (last.kind != Suffix::None) {
                    // t[k] op= v evaluates t and k once: both go to locals first.
                    std::string object = flatten(out_.substr(start, last.at - start));
                    std::string key = last.kind == Suffix::Field
                                          ? last.key
                                          : flatten(out_.substr(last.key_begin, last.key_end - last.key_begin));
                    erase_from(start);
                    raw(fmt::format("do local __orv_o, __orv_k = {}, {}", object, key));
                    raw("__orv_o[__orv_k]");
                    target = "__orv_o[__orv_k]";
                } else {
                    target = flatten(out_.substr(start));
                }
                pad(cur().line);
                skip();
                raw("=");
                if (bin == "//") {
                    raw(kIdivHelper);
                    raw("(");
                    raw(target);
                    raw(",");
                    expr();
                    raw(")");
                } else {
                    raw(target);
                    raw(bin);
                    raw("(");
                    expr();
                    raw(")");
                }
                if (last.kind != Suffix::None) raw("end");
                return;
            }
        if (!call) error("Incomplete statement: expected assignment or a function call", line);
    }

    void funcbody(std::size_t line, bool method) {
        (void)method;
        skip_generics();
        expect("(", "function");
        bool vararg = false;
        if (!is_op(")")) {
            while (!failed_) {
                if (is_op("...")) {
                    vararg = true;
                    take();
                    if (is_op(":")) skip(), skip_type();
                    break;
                }
                name_token("function parameter");
                if (is_op(":")) skip(), skip_type();
                if (!is_op(",")) break;
                take();
            }
        }
        expect(")", "function");
        if (is_op(":")) skip(), skip_type();
        funcs_.push_back({vararg, {}});
        block();
        funcs_.pop_back();
        expect("end", "function", line);
    }

    // Expressions
    void explist() {
        expr();
        while (is_op(",")) {
            take();
            expr();
        }
    }
    void expr() { subexpr(0); }
    const BinOp* binop() const {
        const Token& t = cur();
        if (t.kind != T::Op && !(t.kind == T::Name && (t.text == "and" || t.text == "or"))) return nullptr;
        for (const auto& b : kBinOps)
            if (b.op == t.text) return &b;
        return nullptr;
    }
    void subexpr(int limit) {
        Level level(*this);
        const std::size_t start = out_.size();
        if (is_op("#")) {
            // A frozen table keeps its entries aside; its length is theirs.
            take();
            raw(kThawHelper);
            raw("(");
            subexpr(kUnary);
            raw(")");
        } else if (is_name("not") || is_op("-")) {
            take();
            subexpr(kUnary);
        } else {
            simpleexp();
        }
        // The helper calls of a chain of `//` all open where the expression
        // starts: they go in together at the end, one insertion for the chain.
        std::string idivs;
        while (!failed_) {
            const BinOp* b = binop();
            if (!b || b->left <= limit) break;
            if (b->op == "//") {
                pad(cur().line);
                skip();
                if (!idivs.empty()) idivs += ' ';
                idivs += std::string(kIdivHelper) + "(";
                raw(",");
                subexpr(b->right);
                raw(")");
            } else {
                take();
                subexpr(b->right);
            }
        }
        if (!idivs.empty()) insert_at(start, idivs);
    }
    void simpleexp() {
        const Token& t = cur();
        switch (t.kind) {
            case T::Number:
            case T::String:
            case T::InterpSimple: take(); break;
            case T::InterpBegin: interpolation(); break;
            case T::Name:
                if (t.text == "nil" || t.text == "true" || t.text == "false") {
                    take();
                } else if (t.text == "function") {
                    std::size_t line = t.line;
                    take();
                    funcbody(line, false);
                } else if (t.text == "if") {
                    if_expression();
                } else {
                    bool call = false;
                    suffixedexp(call);
                }
                break;
            case T::Op:
                if (t.text == "...") {
                    if (!funcs_.back().vararg) return error("Cannot use '...' outside of a vararg function");
                    take();
                } else if (t.text == "{") {
                    table();
                } else {
                    bool call = false;
                    suffixedexp(call);
                }
                break;
            default: error(fmt::format("Expected expression, got {}", describe(t)));
        }
        if (is_op("::")) {
            skip();
            skip_type();
        }
    }
    void interpolation() {
        raw("(");
        take();  // the first literal piece
        while (!failed_) {
            raw("..");
            raw(kToStringHelper);
            raw("(");
            expr();
            raw(")");
            raw("..");
            if (cur().kind == T::InterpMid) {
                take();
                continue;
            }
            if (cur().kind == T::InterpEnd) {
                take();
                break;
            }
            error(fmt::format("Expected '}}' after interpolated expression, got {}", describe(cur())));
        }
        raw(")");
    }
    void if_expression() {
        const bool va = funcs_.back().vararg;
        raw(va ? "(function(...)" : "(function()");
        take();  // if
        expr();
        expect("then", "if-then-else expression");
        raw("return");
        expr();
        while (is_name("elseif")) {
            take();
            expr();
            expect("then", "if-then-else expression");
            raw("return");
            expr();
        }
        if (!is_name("else"))
            return error(fmt::format("Expected 'else' when parsing if-then-else expression, got {}", describe(cur())));
        take();
        raw("return");
        expr();
        raw(va ? "end end)(...)" : "end end)()");
    }
    void table() {
        const std::size_t line = cur().line;
        take();
        while (!failed_ && !is_op("}")) {
            if (is_op("[")) {
                take();
                expr();
                expect("]", "table field");
                expect("=", "table field");
                expr();
            } else if (cur().kind == T::Name && !keyword(cur()) && peek().kind == T::Op && peek().text == "=") {
                take();
                take();
                expr();
            } else {
                expr();
            }
            if (is_op(",") || is_op(";")) take();
            else break;
        }
        expect("}", "table", line);
    }
    void suffixedexp(bool& call) {
        bool ta_call = false;
        if (at_ta_call()) {
            take();  // ta
            take();  // .
            take();  // the function's name
            const std::size_t line = cur().line;
            take();  // (
            raw(fmt::format("{}[{}]", kTaSitesLocal, ++ta_sites_));
            if (!is_op(")")) {
                raw(",");
                explist();
            }
            expect(")", "function call", line);
            ta_call = true;
        } else if (cur().kind == T::Name && !keyword(cur())) {
            take();
        } else if (is_op("(")) {
            const std::size_t line = cur().line;
            take();
            expr();
            expect(")", "(", line);
        } else {
            return error(fmt::format("Expected identifier when parsing expression, got {}", describe(cur())));
        }
        call = ta_call;
        last_ = {};
        while (!failed_) {
            if (is_op(".")) {
                call = false;
                const std::size_t at = out_.size();
                take();
                std::string name = name_token("field access");
                last_ = {Suffix::Field, at, quote(name), 0, 0};
            } else if (is_op("[")) {
                call = false;
                const std::size_t at = out_.size();
                take();
                const std::size_t key_begin = out_.size();
                expr();
                const std::size_t key_end = out_.size();
                expect("]", "index");
                last_ = {Suffix::Index, at, {}, key_begin, key_end};
            } else if (is_op(":")) {
                take();
                name_token("method call");
                funcargs();
                call = true;
                last_ = {};
            } else if (is_op("(") || is_op("{") || cur().kind == T::String || cur().kind == T::InterpSimple) {
                funcargs();
                call = true;
                last_ = {};
            } else {
                break;
            }
        }
    }
    void funcargs() {
        if (is_op("(")) {
            const std::size_t line = cur().line;
            take();
            if (!is_op(")")) explist();
            expect(")", "function call", line);
        } else if (is_op("{")) {
            table();
        } else if (cur().kind == T::String || cur().kind == T::InterpSimple) {
            take();
        } else {
            error(fmt::format("Expected function arguments, got {}", describe(cur())));
        }
    }

    // The last suffix of the expression just read, for compound assignment.
    struct Suffix {
        enum Kind : std::uint8_t { None, Field, Index } kind = None;
        std::size_t at = 0;                      // buffer offset where the suffix starts
        std::string key;                         // a field's name as a literal
        std::size_t key_begin = 0, key_end = 0;  // an index expression's text
    };
    static std::string flatten(std::string text) {
        for (char& c : text)
            if (c == '\n') c = ' ';
        std::size_t a = text.find_first_not_of(' ');
        return a == std::string::npos ? std::string() : text.substr(a);
    }
    // Drops output from `pos` on; the line count follows.
    void erase_from(std::size_t pos) {
        while (pos < out_.size() && (out_[pos] == '\n' || out_[pos] == ' ')) ++pos;  // keep the padding
        for (std::size_t i = pos; i < out_.size(); ++i)
            if (out_[i] == '\n') --out_line_;
        out_.erase(pos);
    }

    Suffix last_;
    std::vector<Token> t_;
    std::size_t p_ = 0;
    std::string out_;
    std::size_t out_line_ = 1;
    std::vector<Func> funcs_;
    int flag_count_ = 0;
    int depth_ = 0;
    std::size_t ta_sites_ = 0;
    bool mark_ta_ = false;
    bool failed_ = false;
    SyntaxError err_;
};

}  // namespace

ScriptResult<std::string> translate_luau(std::string_view source) {
    std::vector<Token> toks;
    SyntaxError err;
    if (!lexing::lex(source, toks, err)) return std::unexpected(ScriptError{err.message, err.line});
    Translator tr(std::move(toks));
    std::string out = tr.run();
    if (tr.failed()) return std::unexpected(ScriptError{tr.error_info().message, tr.error_info().line});
    return out;
}

}  // namespace orv::script::luau
