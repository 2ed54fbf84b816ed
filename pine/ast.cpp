#include "pine/ast.hpp"

#include <charconv>
#include <cstdio>

namespace orv::pine {

namespace {
AstExprPtr clone_opt(const AstExprPtr& e) { return e ? clone_expr(*e) : nullptr; }
}  // namespace

std::vector<AstArg> clone_args(const std::vector<AstArg>& args) {
    std::vector<AstArg> out;
    out.reserve(args.size());
    for (const auto& a : args) out.push_back(AstArg{a.name, clone_opt(a.value)});
    return out;
}

AstBlock clone_block(const AstBlock& b) {
    AstBlock out;
    out.reserve(b.size());
    for (const auto& s : b) out.push_back(clone_stmt(s));
    return out;
}

AstExprPtr clone_expr(const AstExpr& e) {
    auto c = std::make_unique<AstExpr>();
    c->kind = e.kind;
    c->int_value = e.int_value;
    c->float_value = e.float_value;
    c->bool_value = e.bool_value;
    c->color = e.color;
    c->text = e.text;
    c->a = clone_opt(e.a);
    c->b = clone_opt(e.b);
    c->c = clone_opt(e.c);
    c->args = clone_args(e.args);
    for (const auto& i : e.items) c->items.push_back(clone_opt(i));
    for (const auto& arm : e.if_arms) c->if_arms.push_back(AstIfArm{clone_opt(arm.condition), clone_block(arm.body)});
    if (e.else_body) c->else_body = clone_block(*e.else_body);
    for (const auto& arm : e.switch_arms)
        c->switch_arms.push_back(AstSwitchArm{clone_opt(arm.pattern), clone_block(arm.body)});
    return c;
}

AstStmt clone_stmt(const AstStmt& s) {
    AstStmt c;
    c.kind = s.kind;
    c.line = s.line;
    c.names = s.names;
    c.type = s.type;
    c.qualifier = s.qualifier;
    c.value = clone_opt(s.value);
    c.to = clone_opt(s.to);
    c.step = clone_opt(s.step);
    c.op = s.op;
    c.name = s.name;
    c.index = s.index;
    c.alias = s.alias;
    c.body = clone_block(s.body);
    c.is_method = s.is_method;
    for (const auto& p : s.params) c.params.push_back(AstParam{p.name, clone_opt(p.default_value), p.type});
    for (const auto& f : s.fields) c.fields.push_back(AstTypeField{f.name, clone_opt(f.default_value)});
    c.members = s.members;
    return c;
}

namespace {

std::string block_str(const AstBlock& b) {
    std::string out = "{";
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i) out += "; ";
        out += ast_to_string(b[i]);
    }
    return out + "}";
}

std::string args_str(const std::vector<AstArg>& args) {
    std::string out;
    for (const auto& a : args) {
        out += " ";
        if (a.name) out += *a.name + "=";
        out += ast_to_string(*a.value);
    }
    return out;
}

}  // namespace

std::string ast_to_string(const AstExpr& e) {
    char buf[64];
    switch (e.kind) {
        case AstExprKind::Int: return std::to_string(e.int_value);
        case AstExprKind::Float: {
            auto r = std::to_chars(buf, buf + sizeof buf, e.float_value);
            return std::string(buf, r.ptr) + "f";
        }
        case AstExprKind::Str: return "\"" + e.text + "\"";
        case AstExprKind::Bool: return e.bool_value ? "true" : "false";
        case AstExprKind::Color: std::snprintf(buf, sizeof buf, "#%08X", e.color); return buf;
        case AstExprKind::Na: return "na";
        case AstExprKind::Name: return e.text;
        case AstExprKind::Call: return "(call " + e.text + args_str(e.args) + ")";
        case AstExprKind::Index: return "(index " + ast_to_string(*e.a) + " " + ast_to_string(*e.b) + ")";
        case AstExprKind::Field: return "(field " + ast_to_string(*e.a) + " " + e.text + ")";
        case AstExprKind::MethodCall: return "(method " + ast_to_string(*e.a) + " " + e.text + args_str(e.args) + ")";
        case AstExprKind::Unary: return "(" + e.text + " " + ast_to_string(*e.a) + ")";
        case AstExprKind::Binary: return "(" + e.text + " " + ast_to_string(*e.a) + " " + ast_to_string(*e.b) + ")";
        case AstExprKind::Ternary:
            return "(? " + ast_to_string(*e.a) + " " + ast_to_string(*e.b) + " " + ast_to_string(*e.c) + ")";
        case AstExprKind::If: {
            std::string out = "(if";
            for (const auto& arm : e.if_arms) out += " " + ast_to_string(*arm.condition) + " " + block_str(arm.body);
            if (e.else_body) out += " else " + block_str(*e.else_body);
            return out + ")";
        }
        case AstExprKind::Switch: {
            std::string out = "(switch";
            if (e.a) out += " " + ast_to_string(*e.a);
            for (const auto& arm : e.switch_arms)
                out += " [" + (arm.pattern ? ast_to_string(*arm.pattern) : std::string("default")) + " => " +
                       block_str(arm.body) + "]";
            return out + ")";
        }
        case AstExprKind::List: {
            std::string out = "[";
            for (std::size_t i = 0; i < e.items.size(); ++i) out += (i ? " " : "") + ast_to_string(*e.items[i]);
            return out + "]";
        }
    }
    return "?";
}

std::string ast_to_string(const AstStmt& s) {
    switch (s.kind) {
        case AstStmtKind::Decl: {
            std::string out = "decl";
            if (s.qualifier == DeclQualifier::Var) out += " var";
            if (s.qualifier == DeclQualifier::Varip) out += " varip";
            if (s.type) out += " <" + *s.type + ">";
            for (const auto& n : s.names) out += " " + n;
            return out + " = " + ast_to_string(*s.value);
        }
        case AstStmtKind::Assign: return "assign " + s.names[0] + " " + s.op + " " + ast_to_string(*s.value);
        case AstStmtKind::ExprStmt: return ast_to_string(*s.value);
        case AstStmtKind::For:
            return "for " + s.name + " = " + ast_to_string(*s.value) + " to " + ast_to_string(*s.to) +
                   (s.step ? " by " + ast_to_string(*s.step) : "") + " " + block_str(s.body);
        case AstStmtKind::ForIn:
            return "for " + (s.index ? "[" + *s.index + " " + s.name + "]" : s.name) + " in " +
                   ast_to_string(*s.value) + " " + block_str(s.body);
        case AstStmtKind::While: return "while " + ast_to_string(*s.value) + " " + block_str(s.body);
        case AstStmtKind::Break: return "break";
        case AstStmtKind::Continue: return "continue";
        case AstStmtKind::FuncDecl: {
            std::string out = s.is_method ? "method " : "func ";
            out += s.name + "(";
            for (std::size_t i = 0; i < s.params.size(); ++i) {
                const auto& p = s.params[i];
                if (i) out += ", ";
                if (p.type) out += "<" + *p.type + "> ";
                out += p.name;
                if (p.default_value) out += "=" + ast_to_string(*p.default_value);
            }
            return out + ") " + block_str(s.body);
        }
        case AstStmtKind::TypeDecl: {
            std::string out = "type " + s.name;
            for (const auto& f : s.fields)
                out += " " + f.name + (f.default_value ? "=" + ast_to_string(*f.default_value) : "");
            return out;
        }
        case AstStmtKind::EnumDecl: {
            std::string out = "enum " + s.name;
            for (const auto& m : s.members) out += " " + m.name + ":" + m.title;
            return out;
        }
        case AstStmtKind::Import: return "import " + s.name + " as " + s.alias;
    }
    return "?";
}

}  // namespace orv::pine
