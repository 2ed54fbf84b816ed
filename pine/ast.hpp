// The Pine syntax tree: what the parser gives and the compiler reads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::pine {

struct AstExpr;
struct AstStmt;
using AstExprPtr = std::unique_ptr<AstExpr>;
using AstBlock = std::vector<AstStmt>;

enum class AstExprKind : std::uint8_t {
    Int,
    Float,
    Str,
    Bool,
    Color,
    Na,
    Name,
    Call,
    Index,
    Field,
    MethodCall,
    Unary,
    Binary,
    Ternary,
    If,
    Switch,
    List
};

struct AstArg {
    std::optional<std::string> name;  // present for name = value
    AstExprPtr value;
};

struct AstIfArm {
    AstExprPtr condition;
    AstBlock body;
};

struct AstSwitchArm {
    AstExprPtr pattern;  // null for the default arm
    AstBlock body;
};

struct AstExpr {
    AstExprKind kind = AstExprKind::Na;
    std::int64_t int_value = 0;
    double float_value = 0.0;
    bool bool_value = false;
    std::uint32_t color = 0;
    // Str: the text; Name: the (dotted) name; Call: the callee; Field and
    // MethodCall: the member name; Unary and Binary: the operator text.
    std::string text;
    // Index: target, offset. Field: object. MethodCall: receiver. Unary:
    // operand. Binary: left, right. Ternary: condition, then, else. Switch: subject.
    AstExprPtr a, b, c;
    std::vector<AstArg> args;           // Call, MethodCall
    std::vector<AstExprPtr> items;      // List
    std::vector<AstIfArm> if_arms;      // If
    std::optional<AstBlock> else_body;  // If
    std::vector<AstSwitchArm> switch_arms;

    static AstExprPtr make(AstExprKind k);
};

enum class AstStmtKind : std::uint8_t {
    Decl,
    Assign,
    ExprStmt,
    For,
    ForIn,
    While,
    Break,
    Continue,
    FuncDecl,
    TypeDecl,
    EnumDecl,
    Import
};

enum class DeclQualifier : std::uint8_t { None = 0, Var = 1, Varip = 2 };

struct AstParam {
    std::string name;
    AstExprPtr default_value;
    std::optional<std::string> type;
};

struct AstTypeField {
    std::string name;
    AstExprPtr default_value;
};

struct AstEnumMember {
    std::string name;
    std::string title;
};

struct AstStmt {
    AstStmtKind kind = AstStmtKind::ExprStmt;
    std::uint32_t line = 0;
    // Decl: the declared names; Assign: names[0] is the target.
    std::vector<std::string> names;
    std::optional<std::string> type;  // Decl
    DeclQualifier qualifier = DeclQualifier::None;
    // Decl and Assign: value; ExprStmt: expr; For: start; ForIn: collection; While: condition.
    AstExprPtr value;
    AstExprPtr to, step;  // For
    std::string op;       // Assign
    // For: the counter; ForIn: the item; FuncDecl, TypeDecl, EnumDecl: the name; Import: the path.
    std::string name;
    std::optional<std::string> index;  // ForIn
    std::string alias;                 // Import
    AstBlock body;
    bool is_method = false;
    std::vector<AstParam> params;
    std::vector<AstTypeField> fields;
    std::vector<AstEnumMember> members;
};

inline AstExprPtr AstExpr::make(AstExprKind k) {
    auto e = std::make_unique<AstExpr>();
    e->kind = k;
    return e;
}

AstExprPtr clone_expr(const AstExpr& e);
AstStmt clone_stmt(const AstStmt& s);
std::vector<AstArg> clone_args(const std::vector<AstArg>& args);
AstBlock clone_block(const AstBlock& b);

// A compact one-line rendering, for tests and diagnostics.
std::string ast_to_string(const AstExpr& e);
std::string ast_to_string(const AstStmt& s);

}  // namespace orv::pine
