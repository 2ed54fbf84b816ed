#include "script/js/strip_typescript.hpp"

#include <cstring>
#include <vector>

namespace orv::script::js {

namespace {

enum class Tok : std::uint8_t { Name, Number, String, Template, Regex, Punct, End };

struct Token {
    Tok kind;
    std::size_t begin, end;  // byte range in the source
    std::string_view text;
};

struct Diagnostic {
    std::string message;
    std::size_t pos;
};

bool ident_start(unsigned char c) { return std::isalpha(c) || c == '_' || c == '$' || c >= 0x80; }
bool ident_part(unsigned char c) { return ident_start(c) || std::isdigit(c); }

bool is_keyword_before_expression(std::string_view t) {
    static constexpr std::string_view kw[] = {"return", "typeof", "instanceof", "in", "of",   "new",   "delete",
                                              "void",   "throw",  "case",       "do", "else", "yield", "await"};
    for (auto k : kw)
        if (k == t) return true;
    return false;
}

class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}

    bool run(std::vector<Token>& out, Diagnostic& diag) {
        std::vector<int> template_depth;  // brace depth at each open `${`
        int brace = 0;
        while (true) {
            skip_space();
            if (failed_) break;
            if (i_ >= s_.size()) break;
            const std::size_t b = i_;
            const unsigned char c = s_[i_];
            if (ident_start(c)) {
                while (i_ < s_.size() && ident_part(s_[i_])) ++i_;
                push(out, Tok::Name, b);
            } else if (std::isdigit(c) || (c == '.' && i_ + 1 < s_.size() && std::isdigit((unsigned char)s_[i_ + 1]))) {
                while (i_ < s_.size() &&
                       (ident_part(s_[i_]) || s_[i_] == '.' ||
                        ((s_[i_] == '+' || s_[i_] == '-') && (s_[i_ - 1] == 'e' || s_[i_ - 1] == 'E'))))
                    ++i_;
                push(out, Tok::Number, b);
            } else if (c == '"' || c == '\'') {
                ++i_;
                while (i_ < s_.size() && s_[i_] != c && s_[i_] != '\n') i_ += s_[i_] == '\\' ? 2 : 1;
                if (i_ >= s_.size() || s_[i_] != c) return fail(diag, "Unterminated string literal", b);
                ++i_;
                push(out, Tok::String, b);
            } else if (c == '`' || (c == '}' && !template_depth.empty() && template_depth.back() == brace)) {
                if (c == '}') template_depth.pop_back();
                ++i_;
                bool opened = false;
                while (i_ < s_.size() && s_[i_] != '`') {
                    if (s_[i_] == '\\') {
                        i_ += 2;
                        continue;
                    }
                    if (s_[i_] == '$' && i_ + 1 < s_.size() && s_[i_ + 1] == '{') {
                        i_ += 2;
                        opened = true;
                        break;
                    }
                    ++i_;
                }
                if (!opened) {
                    if (i_ >= s_.size()) return fail(diag, "Unterminated template literal", b);
                    ++i_;
                } else {
                    template_depth.push_back(brace);
                }
                push(out, Tok::Template, b);
            } else if (c == '/' && regex_allowed(out)) {
                ++i_;
                bool cls = false;
                while (i_ < s_.size() && s_[i_] != '\n') {
                    char d = s_[i_];
                    if (d == '\\') {
                        i_ += 2;
                        continue;
                    }
                    if (d == '[') cls = true;
                    else if (d == ']') cls = false;
                    else if (d == '/' && !cls) break;
                    ++i_;
                }
                if (i_ >= s_.size() || s_[i_] != '/') return fail(diag, "Unterminated regular expression literal", b);
                ++i_;
                while (i_ < s_.size() && ident_part(s_[i_])) ++i_;
                push(out, Tok::Regex, b);
            } else {
                static constexpr std::string_view ops[] = {
                    ">>>=", "...", "===", "!==", "**=", "<<=", "&&=", "||=", "?\?=", "=>", "==", "!=", "<=", "&&", "||",
                    "?\?",  "?.",  "++",  "--",  "+=",  "-=",  "*=",  "/=",  "%=",   "&=", "|=", "^=", "**", "<<"};
                std::size_t len = 1;
                for (auto op : ops)
                    if (s_.substr(i_, op.size()) == op) {
                        len = op.size();
                        break;
                    }
                // `?.` followed by a digit is a conditional and a number.
                if (len == 2 && s_.substr(i_, 2) == "?." && i_ + 2 < s_.size() &&
                    std::isdigit((unsigned char)s_[i_ + 2]))
                    len = 1;
                if (c == '{') ++brace;
                if (c == '}') --brace;
                i_ += len;
                push(out, Tok::Punct, b);
            }
        }
        if (failed_) {
            diag = diag_;
            return false;
        }
        out.push_back({Tok::End, s_.size(), s_.size(), {}});
        return true;
    }

private:
    void push(std::vector<Token>& out, Tok k, std::size_t b) { out.push_back({k, b, i_, s_.substr(b, i_ - b)}); }
    bool fail(Diagnostic& d, std::string msg, std::size_t pos) {
        d = {std::move(msg), pos};
        return false;
    }
    void skip_space() {
        while (i_ < s_.size()) {
            unsigned char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++i_;
            } else if (s_.substr(i_, 2) == "//") {
                while (i_ < s_.size() && s_[i_] != '\n') ++i_;
            } else if (s_.substr(i_, 2) == "/*") {
                std::size_t e = s_.find("*/", i_ + 2);
                if (e == std::string_view::npos) {
                    failed_ = true;
                    diag_ = {"Unterminated comment", i_};
                    i_ = s_.size();
                    return;
                }
                i_ = e + 2;
            } else if (c == 0xC2 && i_ + 1 < s_.size() && (unsigned char)s_[i_ + 1] == 0xA0) {
                i_ += 2;
            } else {
                return;
            }
        }
    }
    static bool regex_allowed(const std::vector<Token>& out) {
        if (out.empty()) return true;
        const Token& p = out.back();
        if (p.kind == Tok::Number || p.kind == Tok::String || p.kind == Tok::Regex) return false;
        if (p.kind == Tok::Template) return p.text.back() != '`' ? true : false;
        if (p.kind == Tok::Name) return is_keyword_before_expression(p.text);
        return !(p.text == ")" || p.text == "]" || p.text == "}" || p.text == "++" || p.text == "--");
    }
    std::string_view s_;
    std::size_t i_ = 0;
    bool failed_ = false;
    Diagnostic diag_;
};

// What an opening bracket started, to read a `:` inside it.
enum class Ctx : std::uint8_t { Block, Object, Class, Paren, Bracket, TemplateExpr };

class Stripper {
public:
    Stripper(std::string_view src, std::vector<Token> toks)
        : out_(src), t_(std::move(toks)), erased_(t_.size(), false) {}

    bool run(Diagnostic& d) {
        stack_.push_back({Ctx::Block, 0});
        while (!failed_ && t_[p_].kind != Tok::End) step();
        if (failed_) d = diag_;
        return !failed_;
    }
    std::string take() { return std::move(out_); }

private:
    struct Frame {
        Ctx ctx;
        int ternaries;
    };

    const Token& cur() const { return t_[p_]; }
    const Token& at(std::size_t k) const { return t_[std::min(k, t_.size() - 1)]; }
    bool is(std::size_t k, std::string_view text) const {
        const Token& t = at(k);
        return (t.kind == Tok::Punct || t.kind == Tok::Name) && t.text == text;
    }
    bool prev_ends_expression() const {
        if (p_ == 0) return false;
        const Token& t = t_[p_ - 1];
        if (t.kind == Tok::Name) return !is_keyword_before_expression(t.text);
        if (t.kind == Tok::Punct) return t.text == ")" || t.text == "]" || t.text == "}";
        return true;
    }
    void blank(std::size_t from_tok, std::size_t to_tok) {  // tokens [from, to)
        if (from_tok >= to_tok) return;
        for (std::size_t k = from_tok; k < to_tok && k < erased_.size(); ++k) erased_[k] = true;
        std::size_t b = t_[from_tok].begin, e = t_[to_tok - 1].end;
        for (std::size_t i = b; i < e; ++i)
            if (out_[i] != '\n' && out_[i] != '\r') out_[i] = ' ';
    }
    void error(std::string msg) {
        if (failed_) return;
        failed_ = true;
        diag_ = {std::move(msg), cur().begin};
    }

    // Skips a balanced group starting at an opening bracket; returns the index after it.
    std::size_t skip_group(std::size_t k) {
        int depth = 0;
        for (; t_[k].kind != Tok::End; ++k) {
            const Token& t = t_[k];
            if (t.kind == Tok::Template) {
                // Template pieces open and close `${` groups like braces.
                if (t.text.back() == '{' && t.text.size() >= 2 && t.text[t.text.size() - 2] == '$') ++depth;
                if (t.text.front() == '}') --depth;
                continue;
            }
            if (t.kind != Tok::Punct) continue;
            char c = t.text[0];
            if (t.text.size() == 1 && (c == '(' || c == '[' || c == '{' || c == '<')) ++depth;
            if (t.text.size() == 1 && (c == ')' || c == ']' || c == '}' || c == '>')) --depth;
            if (depth == 0) return k + 1;
        }
        return k;
    }
    // Generic brackets hold only types, so `(` and `)` inside need no care
    // beyond the angle count.
    std::size_t skip_angles(std::size_t k) {
        int depth = 0;
        for (; t_[k].kind != Tok::End; ++k) {
            const Token& t = t_[k];
            if (t.kind != Tok::Punct) continue;
            if (t.text == "<") ++depth;
            else if (t.text == ">") --depth;
            else if (t.text == "=>") continue;
            else if (t.text == "(" || t.text == "[" || t.text == "{") {
                k = skip_group(k) - 1;
                continue;
            }
            if (depth == 0) return k + 1;
        }
        return k;
    }

    // One type; returns the token index after it.
    // Types nest no deeper than this: deeper text is refused instead of
    // running the stripper out of stack.
    static constexpr int kMaxTypeDepth = 200;
    struct TypeLevel {
        int& depth;
        explicit TypeLevel(int& d) : depth(d) { ++depth; }
        ~TypeLevel() { --depth; }
        TypeLevel(const TypeLevel&) = delete;
        TypeLevel& operator=(const TypeLevel&) = delete;
    };
    // The end of the text, after refusing a type nested too deeply.
    std::size_t too_deep() {
        error("The type is nested too deeply.");
        return t_.size() - 1;
    }

    std::size_t skip_type(std::size_t k) {
        TypeLevel level(type_depth_);
        if (type_depth_ > kMaxTypeDepth) return too_deep();
        while (is(k, "|") || is(k, "&")) ++k;
        k = skip_type_primary(k);
        while (true) {
            if (is(k, "[") && is(k + 1, "]")) {
                k += 2;
                continue;
            }
            if (is(k, "[")) {  // indexed access T["k"]
                k = skip_group(k);
                continue;
            }
            if (is(k, "|") || is(k, "&")) {
                k = skip_type_primary(k + 1);
                continue;
            }
            if (is(k, "extends") && !no_conditional_) {  // conditional type
                k = skip_type_primary(k + 1);
                if (is(k, "?")) {
                    k = skip_type(k + 1);
                    if (is(k, ":")) k = skip_type(k + 1);
                }
                continue;
            }
            break;
        }
        return k;
    }
    std::size_t skip_type_primary(std::size_t k) {
        TypeLevel level(type_depth_);
        if (type_depth_ > kMaxTypeDepth) return too_deep();
        const Token& t = at(k);
        if (t.kind == Tok::End) return k;
        if (t.kind == Tok::String || t.kind == Tok::Number || t.kind == Tok::Template) return k + 1;
        if (is(k, "-") && at(k + 1).kind == Tok::Number) return k + 2;
        if (is(k, "{") || is(k, "[")) return skip_group(k);
        if (is(k, "<")) {  // generic function type
            k = skip_angles(k);
            return skip_type_primary(k);
        }
        if (is(k, "(")) {
            k = skip_group(k);
            if (is(k, "=>")) return skip_type(k + 1);
            return k;
        }
        if (is(k, "new") || is(k, "abstract")) return skip_type_primary(k + 1);
        if (is(k, "typeof")) {
            k += 1;
            while (at(k).kind == Tok::Name) {
                ++k;
                if (!is(k, ".")) break;
                ++k;
            }
            return k;
        }
        if (is(k, "keyof") || is(k, "unique") || is(k, "readonly") || is(k, "infer")) return skip_type_primary(k + 1);
        if (t.kind == Tok::Name) {
            ++k;
            // A type predicate: `x is T` or `asserts x is T`.
            if (is(k, "is")) return skip_type(k + 1);
            while (is(k, ".") && at(k + 1).kind == Tok::Name) k += 2;
            if (is(k, "<")) k = skip_angles(k);
            return k;
        }
        error("Type expected");
        return k + 1;
    }

    // Statement-level declarations that are only types.
    bool strip_declaration() {
        const std::size_t s = p_;
        const bool stmt_start = p_ == 0 || is(p_ - 1, ";") || is(p_ - 1, "{") || is(p_ - 1, "}") ||
                                at(p_ - 1).end < line_start(at(p_).begin);
        if (!stmt_start) return false;
        std::size_t k = p_;
        if (is(k, "export") && (is(k + 1, "type") || is(k + 1, "interface") || is(k + 1, "declare"))) ++k;
        if (is(k, "declare") && at(k + 1).kind == Tok::Name) {
            std::size_t e = k + 1;
            while (t_[e].kind != Tok::End && !is(e, ";") && !is(e, "{") && at(e).begin < line_end(at(k).begin)) ++e;
            if (is(e, "{")) e = skip_group(e);
            if (is(e, ";")) ++e;
            blank(s, e);
            p_ = e;
            return true;
        }
        if (is(k, "interface") && at(k + 1).kind == Tok::Name) {
            std::size_t e = k + 2;
            while (t_[e].kind != Tok::End && !is(e, "{")) ++e;
            e = skip_group(e);
            blank(s, e);
            p_ = e;
            return true;
        }
        if (is(k, "type") && at(k + 1).kind == Tok::Name && (is(k + 2, "=") || is(k + 2, "<"))) {
            std::size_t e = k + 2;
            if (is(e, "<")) e = skip_angles(e);
            if (!is(e, "=")) return false;
            e = skip_type(e + 1);
            if (is(e, ";")) ++e;
            blank(s, e);
            p_ = e;
            return true;
        }
        if (is(k, "enum") || (is(k, "const") && is(k + 1, "enum"))) {
            error("TypeScript enums can't be erased: use a plain object instead");
            return true;
        }
        if (is(k, "namespace") || is(k, "module")) {
            if (at(k + 1).kind == Tok::Name && is(k + 2, "{")) {
                error("TypeScript namespaces can't be erased: use a plain object instead");
                return true;
            }
        }
        if (is(k, "abstract") && is(k + 1, "class")) {
            blank(k, k + 1);
            p_ = k + 1;
            return true;
        }
        return false;
    }
    std::size_t line_start(std::size_t pos) const {
        while (pos > 0 && out_[pos - 1] != '\n') --pos;
        return pos;
    }
    std::size_t line_end(std::size_t pos) const {
        std::size_t e = out_.find('\n', pos);
        return e == std::string::npos ? out_.size() : e;
    }

    void open(Ctx c) { stack_.push_back({c, 0}); }
    void close() {
        if (stack_.size() > 1) stack_.pop_back();
    }

    // What a `{` opens, from what precedes it.
    Ctx brace_kind() const {
        std::size_t k = p_;
        while (k > 0 && erased_[k - 1]) --k;
        if (k == 0) return Ctx::Block;
        --k;
        const Token& t = t_[k];
        if (class_pending_) return Ctx::Class;
        if (t.kind == Tok::Punct) {
            if (t.text == ")" || t.text == "=>" || t.text == ";" || t.text == "{" || t.text == "}") return Ctx::Block;
            if (t.text == ":" && stack_.back().ctx == Ctx::Block) return Ctx::Block;
            return Ctx::Object;
        }
        if (t.kind == Tok::Name) {
            if (t.text == "return" || t.text == "typeof" || t.text == "in" || t.text == "of" || t.text == "case" ||
                t.text == "yield" || t.text == "await" || t.text == "void" || t.text == "delete" || t.text == "new")
                return Ctx::Object;
            return Ctx::Block;  // else, try, finally, do, a label ...
        }
        if (t.kind == Tok::Template) return Ctx::Object;
        return Ctx::Block;
    }

    void step() {
        const Token& t = cur();
        if (t.kind == Tok::Template) {
            const bool opens = t.text.size() >= 2 && t.text.substr(t.text.size() - 2) == "${";
            if (t.text.front() == '}') close();
            if (opens) open(Ctx::TemplateExpr);
            ++p_;
            return;
        }
        if (t.kind == Tok::Name) {
            if (strip_declaration()) return;
            std::string_view w = t.text;
            if (w == "class") {
                class_pending_ = true;
                ++p_;
                if (at(p_).kind == Tok::Name && !is(p_, "extends") && !is(p_, "implements")) ++p_;
                if (is(p_, "<")) {
                    std::size_t e = skip_angles(p_);
                    blank(p_, e);
                    p_ = e;
                }
                return;
            }
            if (w == "implements" && class_pending_) {
                std::size_t e = p_;
                while (t_[e].kind != Tok::End && !is(e, "{")) ++e;
                blank(p_, e);
                p_ = e;
                return;
            }
            if (w == "function") {
                ++p_;
                if (is(p_, "*")) ++p_;
                if (at(p_).kind == Tok::Name) ++p_;
                if (is(p_, "<")) {
                    std::size_t e = skip_angles(p_);
                    blank(p_, e);
                    p_ = e;
                }
                return;
            }
            // A `this` parameter only types the function's receiver.
            if (w == "this" && is(p_ + 1, ":") && stack_.back().ctx == Ctx::Paren && p_ > 0 && is(p_ - 1, "(")) {
                std::size_t e = skip_type(p_ + 2);
                if (is(e, ",")) ++e;
                blank(p_, e);
                p_ = e;
                return;
            }
            if ((w == "as" || w == "satisfies") && prev_ends_expression()) {
                std::size_t e = is(p_ + 1, "const") ? p_ + 2 : skip_type(p_ + 1);
                blank(p_, e);
                p_ = e;
                return;
            }
            // Type arguments of a call: f<T>(x), new Map<string, number>().
            if (is(p_ + 1, "<") && !is_keyword_before_expression(w)) {
                if (std::size_t e = call_type_arguments_end(p_ + 1)) {
                    blank(p_ + 1, e);
                    p_ = e;
                    return;
                }
            }
            if (stack_.back().ctx == Ctx::Class) {
                static constexpr std::string_view mods[] = {"public",   "private",  "protected", "readonly",
                                                            "abstract", "override", "declare"};
                for (auto m : mods)
                    if (w == m && (at(p_ + 1).kind == Tok::Name || is(p_ + 1, "["))) {
                        blank(p_, p_ + 1);
                        ++p_;
                        return;
                    }
                // A method's type parameters: name<T>(
                if (is(p_ + 1, "<")) {
                    std::size_t e = skip_angles(p_ + 1);
                    if (is(e, "(")) {
                        blank(p_ + 1, e);
                        p_ = e;
                        return;
                    }
                }
                // Optional or definite members: name?: T, name!: T
                if ((is(p_ + 1, "?") || is(p_ + 1, "!")) && (is(p_ + 2, ":") || is(p_ + 2, "(") || is(p_ + 2, ";"))) {
                    blank(p_ + 1, p_ + 2);
                    p_ += 2;
                    return;
                }
                // An index signature or a member that is only a type is left to `:`.
            }
            if (stack_.back().ctx == Ctx::Paren &&
                (w == "public" || w == "private" || w == "protected" || w == "readonly") &&
                at(p_ + 1).kind == Tok::Name) {
                error("TypeScript parameter properties can't be erased: assign the field in the constructor");
                return;
            }
            ++p_;
            return;
        }
        if (t.kind != Tok::Punct) {
            ++p_;
            return;
        }
        std::string_view op = t.text;
        if (op == "{") {
            Ctx c = brace_kind();
            class_pending_ = false;
            open(c);
            ++p_;
            return;
        }
        if (op == "(") {
            open(Ctx::Paren);
            ++p_;
            return;
        }
        if (op == "[") {
            open(Ctx::Bracket);
            ++p_;
            return;
        }
        if (op == "}" || op == ")" || op == "]") {
            close();
            ++p_;
            // A function's return type: `) : T {` or `) : T =>`.
            if (op == ")" && is(p_, ":") && stack_.back().ternaries == 0 && stack_.back().ctx != Ctx::Object) {
                std::size_t e = skip_return_type(p_ + 1);
                blank(p_, e);
                p_ = e;
            } else if (op == ")" && is(p_, ":") && stack_.back().ctx == Ctx::Object && stack_.back().ternaries == 0) {
                std::size_t e = skip_return_type(p_ + 1);
                blank(p_, e);
                p_ = e;
            }
            return;
        }
        if (op == "?") {
            // Optional parameter or member: `x?: T`, `x?,`, `x?)`.
            if (p_ > 0 && at(p_ - 1).kind == Tok::Name && (is(p_ + 1, ":") || is(p_ + 1, ",") || is(p_ + 1, ")")) &&
                (stack_.back().ctx == Ctx::Paren || stack_.back().ctx == Ctx::Class) && stack_.back().ternaries == 0) {
                blank(p_, p_ + 1);
                ++p_;
                return;
            }
            ++stack_.back().ternaries;
            ++p_;
            return;
        }
        if (op == "!") {
            // Non-null assertion: `!` right after an expression.
            if (prev_ends_expression() && at(p_ - 1).end == t.begin) {
                blank(p_, p_ + 1);
                ++p_;
                return;
            }
            ++p_;
            return;
        }
        if (op == ":") {
            Frame& f = stack_.back();
            if (f.ternaries > 0) {
                --f.ternaries;
                ++p_;
                return;
            }
            if (f.ctx == Ctx::Object || f.ctx == Ctx::TemplateExpr) {
                ++p_;
                return;
            }
            if (p_ > 0 && (is(p_ - 1, "default") || case_pending())) {
                ++p_;
                return;
            }
            // A label: `name:` at the start of a statement in a block.
            if (f.ctx == Ctx::Block && p_ > 0 && at(p_ - 1).kind == Tok::Name &&
                (p_ < 2 || is(p_ - 2, ";") || is(p_ - 2, "{") || is(p_ - 2, "}")) && !is_declared_name()) {
                ++p_;
                return;
            }
            std::size_t e = skip_type(p_ + 1);
            blank(p_, e);
            p_ = e;
            return;
        }
        if (op == "<" && p_ > 0 && stack_.back().ctx != Ctx::Class) {
            // Generic arrow function `<T>(x: T) => x` at an expression start.
            if (!prev_ends_expression()) {
                std::size_t e = skip_angles(p_);
                if (is(e, "(")) {
                    std::size_t after = skip_group(e);
                    if (is(after, "=>") || is(after, ":")) {
                        blank(p_, e);
                        p_ = e;
                        return;
                    }
                }
            }
        }
        ++p_;
    }

    // The end of `<...>` when it holds only type syntax and a call follows;
    // 0 otherwise (then `<` is a comparison).
    std::size_t call_type_arguments_end(std::size_t k) const {
        int depth = 0;
        for (std::size_t n = 0; n < 256 && t_[k].kind != Tok::End; ++k, ++n) {
            const Token& t = t_[k];
            if (t.kind == Tok::Name || t.kind == Tok::String || t.kind == Tok::Number) continue;
            if (t.kind != Tok::Punct) return 0;
            std::string_view o = t.text;
            if (o == "<") {
                ++depth;
            } else if (o == ">") {
                if (--depth == 0) return is(k + 1, "(") ? k + 1 : 0;
            } else if (!(o == "," || o == "." || o == "[" || o == "]" || o == "|" || o == "&" || o == "{" || o == "}" ||
                         o == ":" || o == ";" || o == "?" || o == "(" || o == ")" || o == "=>")) {
                return 0;
            }
        }
        return 0;
    }

    std::size_t skip_return_type(std::size_t k) {
        no_conditional_ = false;
        return skip_type(k);
    }
    bool case_pending() const {
        // `case expr:` — look back on the same statement for `case`.
        for (std::size_t k = p_; k-- > 0;) {
            if (is(k, "case")) return true;
            if (is(k, ";") || is(k, "{") || is(k, "}")) return false;
        }
        return false;
    }
    bool is_declared_name() const {
        // `let x: T` / `const x: T` / `var x: T`
        return p_ >= 2 && (is(p_ - 2, "let") || is(p_ - 2, "const") || is(p_ - 2, "var"));
    }

    std::string out_;
    std::vector<Token> t_;
    std::vector<bool> erased_;
    std::size_t p_ = 0;
    std::vector<Frame> stack_;
    bool class_pending_ = false;
    bool no_conditional_ = false;
    bool failed_ = false;
    int type_depth_ = 0;
    Diagnostic diag_;
};

std::size_t line_of(std::string_view s, std::size_t pos) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < pos && i < s.size(); ++i)
        if (s[i] == '\n') ++line;
    return line;
}

}  // namespace

ScriptResult<std::string> strip_typescript(std::string_view source, std::string_view) {
    std::vector<Token> toks;
    Diagnostic d;
    Lexer lex(source);
    if (!lex.run(toks, d)) return std::unexpected(ScriptError{d.message, line_of(source, d.pos)});
    Stripper s(source, std::move(toks));
    if (!s.run(d)) return std::unexpected(ScriptError{d.message, line_of(source, d.pos)});
    return s.take();
}

}  // namespace orv::script::js
