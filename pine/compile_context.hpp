// The compiler's state during one compilation and the operations the
// compile_*.cpp stages share. Internal to the compiler.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "pine/ast.hpp"
#include "pine/builtin_table.hpp"
#include "pine/program.hpp"
#include "pine/ir.hpp"
#include "series/bar_fields.hpp"

namespace orv::pine::detail {

constexpr std::uint16_t kBindVariable = 0;
constexpr std::uint16_t kBindPlot = 1;
constexpr std::uint16_t kBindHLine = 2;

constexpr std::uint8_t kFromTuple = 1;
constexpr std::uint8_t kLoopVariable = 2;
constexpr std::uint8_t kParameter = 3;
constexpr std::uint8_t kMethodParameter = 4;

struct Binding {
    std::uint16_t kind = kBindVariable;
    std::uint16_t number = 0;
    std::uint64_t frame = 0;
};

struct Scope {
    std::uint64_t frame = 0;
    std::unordered_map<std::string, Binding> names;
};

using VarKey = std::pair<std::uint64_t, std::uint16_t>;  // (frame index, slot)

struct EnumMember {
    std::string name;
    std::string title;
};

struct CompileContext {
    std::shared_ptr<const CompileEnv> env;
    std::vector<Scope> scopes;
    std::vector<FrameLayout> frames;
    std::vector<std::uint64_t> request_boundaries;
    std::optional<std::string> library_alias;
    std::vector<std::string> import_stack;
    std::unordered_map<std::string, std::uint16_t> input_keys;
    std::uint32_t line = 0;
    std::uint32_t block_depth = 0;
    std::uint8_t version = 5;
    std::uint64_t bar_history = 1;
    std::uint64_t request_bar_history = 1;
    std::uint64_t request_depth = 0;

    std::uint8_t decl_kind = kDeclNone;
    std::string title, short_title;
    bool overlay = false;
    std::uint8_t format_kind = 0;
    std::uint8_t decimals = 0;
    std::array<std::int64_t, 6> limits{50, 50, 50, 40, 50, 50};
    DeclProps props;

    std::vector<ScriptInput> inputs;
    std::vector<PlotDecl> plots;
    std::vector<HLineDecl> hlines;
    std::vector<FillDecl> fills;
    std::vector<AlertDecl> alerts;

    std::vector<UserFunction> functions;
    std::unordered_map<std::string, std::uint16_t> function_table;
    // The built-ins each method name reaches, per namespace (shared by its calls).
    std::unordered_map<std::string, std::shared_ptr<const MethodTable>> method_tables;
    std::unordered_map<std::string, std::vector<std::uint16_t>> overloads;
    std::unordered_map<std::string, std::vector<std::pair<std::uint16_t, std::optional<std::string>>>> methods;
    std::vector<UserType> types;
    std::unordered_map<std::string, std::vector<EnumMember>> enums;

    std::map<VarKey, ExprPtr> const_defs;
    // `var` declarations of a literal: constants for input and output
    // arguments, but a request still refuses them, since a later := would
    // change them on later bars.
    std::set<VarKey> var_consts;
    // Field defaults that aren't constants, by (type, field): compiled again
    // at each constructor call, so they are evaluated when an object is made.
    std::map<std::pair<std::uint16_t, std::size_t>, AstExprPtr> field_default_exprs;
    std::map<VarKey, AstExprPtr> parsed_defs;
    std::map<VarKey, std::string> type_names;
    std::map<VarKey, std::vector<std::uint32_t>> palettes;
    std::map<VarKey, std::string> declared_types;
    std::vector<VarKey> recompute;
    // The scopes a parsed definition is compiled in when it differs from the
    // scopes at hand: a parameter's argument, compiled as at its call site.
    std::map<VarKey, std::vector<Scope>> def_scopes;
    // Why a variable has no definition a request could compile again, where
    // the reason is not := or var: a tuple name, a loop variable or a parameter.
    std::map<VarKey, std::uint8_t> undefined_reasons;

    // A function whose body makes a request is compiled again at each call
    // site (by function number), where the request can recompute the call's
    // argument expressions on its own symbol and timeframe.
    struct PerCallSite {
        std::vector<AstParam> params;
        AstBlock body;
        std::optional<std::string> library_alias;  // the library that declared it, if any
    };
    std::unordered_map<std::uint16_t, PerCallSite> per_call_site;

    std::uint64_t last_frame() const { return frames.size() - 1; }
    FrameLayout& frame() { return frames.back(); }
    PineError error(std::string message) const { return PineError{std::move(message), line}; }
};

template <class T>
using R = PineResult<T>;

inline auto fail(const CompileContext& ctx, std::string message) { return pine_fail(std::move(message), ctx.line); }

// Scopes and slots.
std::uint16_t alloc_slot(CompileContext& ctx);
void bind_local_name(CompileContext& ctx, const std::string& name, Binding b);
std::optional<Binding> lookup_binding(const CompileContext& ctx, const std::string& name);
void push_scope(CompileContext& ctx);
void pop_scope(CompileContext& ctx);
std::string type_base_name(const std::string& type_text);
std::optional<std::uint16_t> find_user_type(const CompileContext& ctx, const std::string& name);
std::string qualify_library_name(const CompileContext& ctx, const std::string& name);
// The bar field code of a built-in series name; bar_field::None for others.
std::uint8_t series_var_index(std::string_view name);
bool has_user_function(const CompileContext& ctx, const std::string& name);

// Statements.
R<Block> compile_block(CompileContext& ctx, const AstBlock& block);
R<std::optional<Stmt>> compile_stmt(CompileContext& ctx, const AstStmt& stmt);
R<Block> compile_scoped_block(CompileContext& ctx, const AstBlock& block);
// The function's body compiled once more for one call site: each parameter
// can be recomputed inside a request from the argument written there.
R<std::uint16_t> compile_function_for_call(CompileContext& ctx, std::uint16_t function,
                                           const std::vector<const AstExpr*>& args);
R<Unit> compile_function_decl(CompileContext& ctx, const std::string& name, const std::vector<AstParam>& params,
                              const AstBlock& body, bool is_method);
R<Unit> import_library(CompileContext& ctx, const std::string& path, const std::string& alias);

// Expressions.
R<ExprPtr> compile_expr(CompileContext& ctx, const AstExpr& e);
R<ExprPtr> resolve_name(CompileContext& ctx, const std::string& name);
R<ExprPtr> compile_field_access(CompileContext& ctx, const std::string& object, const std::string& field);
R<Unit> check_field_name(const CompileContext& ctx, const std::string& field);
// The bar ring keeps at least n past bars (in the request being compiled, if any).
void raise_bar_history(CompileContext& ctx, std::uint64_t n);
R<ExprPtr> compile_var_ref(CompileContext& ctx, const AstExpr& target, const AstExpr& offset);
R<ExprPtr> bind_call_frame(CompileContext& ctx, ExprPtr receiver, const std::string& method,
                           const std::vector<const AstArg*>& args);
R<ExprPtr> compile_call(CompileContext& ctx, const std::string& callee, const std::vector<AstArg>& args);
R<ExprPtr> compile_input(CompileContext& ctx, const std::string& callee, const std::vector<AstArg>& args);
R<ExprPtr> compile_security(CompileContext& ctx, const std::string& callee, const std::vector<AstArg>& args);

// Constants and folding.
std::optional<Value> const_eval(const CompileContext& ctx, const Expr& e);
// A copy of a constant expression that reads no variable slot (variables are
// replaced by their constant definitions); none when it can't be made.
ExprPtr constant_without_slots(const CompileContext& ctx, const Expr& e);
// Evaluates such a copy with the study's input values.
std::optional<Value> eval_over_inputs(const Expr& e, const std::vector<Value>& inputs,
                                      const std::shared_ptr<const CompileEnv>& env, std::uint8_t version);
ExprPtr fold_pure_call(CompileContext& ctx, const NativeEntry& entry, std::vector<ExprPtr> args);
void collect_expr_colors(const CompileContext& ctx, const Expr& e, std::vector<std::uint32_t>& out);

// Output calls.
struct OutputResult {
    bool handled = false;
    std::optional<Stmt> stmt;
};
R<OutputResult> compile_output_call(CompileContext& ctx, const std::string& name, const std::vector<AstArg>& args);

// Argument readers.
using Matched = std::vector<const AstExpr*>;
R<Matched> call_arg_by_name(const std::string& callee, const std::vector<std::string_view>& params,
                            const std::vector<AstArg>& args, std::uint32_t line);
Value ir_const_value(const CompileContext& ctx, const Expr& e);
std::optional<std::int64_t> const_as_int(const Value& v);
std::optional<std::uint32_t> const_as_color(const Value& v);
R<std::optional<std::string>> const_arg_string(CompileContext& ctx, const AstExpr* arg);
R<std::optional<double>> const_arg_float(CompileContext& ctx, const AstExpr* arg);
R<std::string> literal_arg_string(CompileContext& ctx, const AstExpr* arg);
R<bool> display_arg(CompileContext& ctx, const std::vector<AstArg>& args);
struct ColorArg {
    ExprPtr expr;
    std::vector<std::uint32_t> palette;
};
R<ColorArg> compile_color_arg(CompileContext& ctx, const AstExpr* arg, std::uint32_t default_color);
std::vector<std::uint32_t> apply_transp_to_palette(const std::vector<std::uint32_t>& palette, const Value& transp);
R<PlotOffset> compile_plot_offset(CompileContext& ctx, const Expr& e);
std::optional<std::int64_t> offset_value(const Value& v);
float text_size_constant(const std::optional<std::string>& text);
std::string plot_title_or_default(const std::optional<std::string>& text);

}  // namespace orv::pine::detail
