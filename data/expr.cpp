/*
 * Turns the text of a formula over instruments into a tree, then evaluates, prints or renumbers
 * that tree. The tokenizer feeds a recursive-descent parser, which keeps each distinct symbol once
 * in a list and puts only its index in the tree. Values or names handed in later must therefore
 * follow the order of that list, unless the indexes are remapped first. Text that cannot be
 * tokenized or parsed gives an empty optional. Long sums and products grow down the left links, so
 * evaluation, printing and remapping walk those in loops.
 */
#include "data/expr.hpp"

#include "base/text.hpp"
#include "core/catalogues.hpp"
#include "core/symbol_text.hpp"

#include <charconv>
#include <cmath>

namespace orv::data {

namespace {

// '-' is left out on purpose: the tokenizer decides from the next character whether it belongs to
// a name or is an operator.
bool is_symbol_char(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' || c == '&' ||
           c == '.' || c == ':' || c == '=' || c == '^' || c == '_';
}

// Succeeds only if the number fills the whole run. "2.5" is a number, while for "2330.TW"
// from_chars stops before the 'T', so the run counts as a symbol.
std::optional<double> read_float(std::string_view run) {
    double v = 0.0;
    auto r = std::from_chars(run.data(), run.data() + run.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != run.data() + run.size()) {
        // from_chars reports out-of-range values as errors; decimal syntax still
        // makes them numbers (overflow to infinity, underflow to zero).
        if (r.ec == std::errc::result_out_of_range && r.ptr == run.data() + run.size())
            return std::strtod(std::string(run).c_str(), nullptr);
        return std::nullopt;
    }
    return v;
}

ExpressionToken token(ExpressionToken::Kind k) {
    ExpressionToken t;
    t.kind = k;
    return t;
}

using base::ascii_upper;

// One method per precedence level: sum calls product, product calls factor, and an open
// parenthesis leads back to sum. The token list and the symbol list are held by reference and must
// outlive the parser. After a failure the position and the symbol list stay as they were at that
// point, so the caller must discard them.
class Parser {
public:
    Parser(const std::vector<ExpressionToken>& t, std::vector<std::string>& syms) : toks_(t), syms_(syms) {}

    // Folds to the left, so "10 - 4 - 3" becomes (10 - 4) - 3 = 3 and not 10 - (4 - 3) = 9. An
    // operator without a right operand fails the whole parse.
    std::optional<ExpressionNode> sum() {
        auto left = product();
        if (!left) return std::nullopt;
        while (pos_ < toks_.size() && is_op('+', '-')) {
            char op = toks_[pos_++].op;
            auto right = product();
            if (!right) return std::nullopt;
            left = infix(op, std::move(*left), std::move(*right));
        }
        return left;
    }
    bool done() const { return pos_ == toks_.size(); }

private:
    bool is_op(char a, char b) const {
        const auto& t = toks_[pos_];
        return t.kind == ExpressionToken::Kind::Operator && (t.op == a || t.op == b);
    }
    static ExpressionNode infix(char op, ExpressionNode l, ExpressionNode r) {
        ExpressionNode n;
        n.kind = ExpressionNode::Kind::Infix;
        n.op = op;
        n.left = std::make_unique<ExpressionNode>(std::move(l));
        n.right = std::make_unique<ExpressionNode>(std::move(r));
        return n;
    }
    std::optional<ExpressionNode> product() {
        auto left = factor();
        if (!left) return std::nullopt;
        while (pos_ < toks_.size() && is_op('*', '/')) {
            char op = toks_[pos_++].op;
            auto right = factor();
            if (!right) return std::nullopt;
            left = infix(op, std::move(*left), std::move(*right));
        }
        return left;
    }
    std::optional<ExpressionNode> factor() {
        // Every parenthesis and every unary minus nests one more factor call, so this bounds the
        // parser's recursion whatever the input. A symbol inside 63 parentheses takes 64 nested
        // calls and passes; with 64 parentheses it is refused.
        if (depth_ >= 64) return std::nullopt;
        ++depth_;
        auto r = factor_body();
        --depth_;
        return r;
    }
    std::optional<ExpressionNode> factor_body() {
        if (pos_ >= toks_.size()) return std::nullopt;
        const auto& t = toks_[pos_];
        ExpressionNode n;
        switch (t.kind) {
            case ExpressionToken::Kind::Operator: {
                // Only minus may stand before an operand. It takes a single factor, so "-A*B" is
                // read as (-A)*B.
                if (t.op != '-') return std::nullopt;
                ++pos_;
                auto child = factor();
                if (!child) return std::nullopt;
                n.kind = ExpressionNode::Kind::Negate;
                n.left = std::make_unique<ExpressionNode>(std::move(*child));
                return n;
            }
            case ExpressionToken::Kind::Number:
                ++pos_;
                n.kind = ExpressionNode::Kind::Number;
                n.number = t.number;
                return n;
            case ExpressionToken::Kind::Symbol: {
                ++pos_;
                n.kind = ExpressionNode::Kind::Symbol;
                // Look the name up among those already met, so a repeated symbol shares one index:
                // "A/B + A" yields the list A, B and the indexes 0, 1, 0.
                std::size_t i = 0;
                while (i < syms_.size() && syms_[i] != t.text) ++i;
                if (i == syms_.size()) syms_.push_back(t.text);
                n.symbol = i;
                return n;
            }
            case ExpressionToken::Kind::OpenParen: {
                ++pos_;
                auto inner = sum();
                if (!inner || pos_ >= toks_.size() || toks_[pos_].kind != ExpressionToken::Kind::CloseParen)
                    return std::nullopt;
                ++pos_;
                return inner;
            }
            case ExpressionToken::Kind::CloseParen: return std::nullopt;
        }
        return std::nullopt;
    }

    const std::vector<ExpressionToken>& toks_;
    std::vector<std::string>& syms_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

double apply(char op, double a, double b) {
    switch (op) {
        case '+': return a + b;
        case '-': return a - b;
        case '*': return a * b;
        // Every operator other than the three above is taken as division. A zero divisor of either
        // sign gives NaN rather than infinity.
        default: return b == 0.0 ? std::nan("") : a / b;
    }
}

std::string number_text(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // Fixed notation never uses an exponent, so the length follows the magnitude: about 309 digits
    // for the largest double and some 330 characters for the tiniest. The buffer holds either.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

bool additive(char op) { return op == '+' || op == '-'; }

void print(const ExpressionNode& n, std::span<const std::string> names, ExpressionStyle style, std::string& out);

void print_operand(const ExpressionNode& n, bool parens, std::span<const std::string> names, ExpressionStyle style,
                   std::string& out) {
    if (parens) out += '(';
    print(n, names, style, out);
    if (parens) out += ')';
}

void print(const ExpressionNode& n, std::span<const std::string> names, ExpressionStyle style, std::string& out) {
    switch (n.kind) {
        case ExpressionNode::Kind::Number: out += number_text(n.number); return;
        case ExpressionNode::Kind::Symbol: {
            if (n.symbol >= names.size()) return;
            std::string_view name = names[n.symbol];
            if (style == ExpressionStyle::Description) {
                // Drop the exchange prefix up to the first colon: "BINANCE:BTCUSDT" is shown as
                // "BTCUSDT".
                auto colon = name.find(':');
                if (colon != std::string_view::npos) name = name.substr(colon + 1);
            }
            out += name;
            return;
        }
        case ExpressionNode::Kind::Negate:
            out += '-';
            print_operand(*n.left, n.left->kind == ExpressionNode::Kind::Infix, names, style, out);
            return;
        case ExpressionNode::Kind::Infix: {
            // Walk the left chain of the same class so long sums print without recursion.
            bool add = additive(n.op);
            // Outermost operator first. The leftmost operand is printed before the chain is
            // replayed backwards, which restores reading order.
            std::vector<const ExpressionNode*> chain;
            const ExpressionNode* cur = &n;
            while (cur->kind == ExpressionNode::Kind::Infix && additive(cur->op) == add) {
                chain.push_back(cur);
                cur = cur->left.get();
            }
            // The loop stops at an infix node only when its class differs. A sum at the head of a
            // product needs parentheses, as in "(A + B)*C"; a product at the head of a sum does
            // not.
            bool lead_parens = !add && cur->kind == ExpressionNode::Kind::Infix && additive(cur->op);
            print_operand(*cur, lead_parens, names, style, out);
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                const ExpressionNode& node = **it;
                if (add) {
                    // The space before '-' matters when the text is read again: "A-B" without it
                    // would be tokenized as one symbol.
                    out += ' ';
                    out += node.op;
                    out += ' ';
                } else {
                    out += node.op;
                }
                const ExpressionNode& r = *node.right;
                int rank = r.kind != ExpressionNode::Kind::Infix ? 3 : additive(r.op) ? 1 : 2;
                // The right operand is bracketed when it binds more loosely than the operator
                // demands. Plus accepts anything, so A + (B - C) prints as "A + B - C". Minus and
                // times need at least a product: a sum ranks 1, below 2, giving "A - (B - C)".
                // Division needs a single operand: a product ranks 2, below 3, giving "A/(B*C)".
                int threshold = node.op == '+' ? 1 : node.op == '/' ? 3 : 2;
                print_operand(r, rank < threshold, names, style, out);
            }
            return;
        }
    }
}

}  // namespace

ExpressionNode ExpressionNode::clone() const {
    ExpressionNode n;
    n.kind = kind;
    n.number = number;
    n.symbol = symbol;
    n.op = op;
    if (left) n.left = std::make_unique<ExpressionNode>(left->clone());
    if (right) n.right = std::make_unique<ExpressionNode>(right->clone());
    return n;
}

std::optional<std::vector<ExpressionToken>> tokenize_expression(std::string_view text) {
    // Decode once so "before" and "after" look at whole characters.
    std::vector<char32_t> cs;
    // Byte offset of each decoded character. One extra entry for the end of the text lets at[i +
    // 1] work for the last character too, so slices are always cut from the original bytes.
    std::vector<std::size_t> at;
    for (std::size_t pos = 0; pos < text.size();) {
        at.push_back(pos);
        cs.push_back(base::next_code_point(text, pos));
    }
    at.push_back(text.size());

    std::vector<ExpressionToken> out;
    std::size_t i = 0;
    const std::size_t n = cs.size();
    auto sym_at = [&](std::size_t k) { return k < n && is_symbol_char(cs[k]); };
    while (i < n) {
        char32_t c = cs[i];
        if (base::is_white_space(c)) {
            ++i;
        } else if (c == '(') {
            out.push_back(token(ExpressionToken::Kind::OpenParen));
            ++i;
        } else if (c == ')') {
            out.push_back(token(ExpressionToken::Kind::CloseParen));
            ++i;
        } else if (c == '+' || c == '*' || c == '/' || c == '-') {
            ExpressionToken t = token(ExpressionToken::Kind::Operator);
            t.op = static_cast<char>(c);
            out.push_back(std::move(t));
            ++i;
        } else if (c == '"') {
            // A quoted symbol is taken byte for byte, so an id holding an
            // operator, a bracket or a space stays one symbol; "" is a quote.
            std::string name;
            ++i;
            while (true) {
                if (i >= n) return std::nullopt;
                if (cs[i] == '"') {
                    if (i + 1 < n && cs[i + 1] == '"') {
                        name += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name.append(text.substr(at[i], at[i + 1] - at[i]));
                ++i;
            }
            // A quoted name keeps its case, unlike a bare one, and is never tried as a number: "2"
            // in quotes is a symbol. An empty pair of quotes is refused.
            if (name.empty()) return std::nullopt;
            ExpressionToken t = token(ExpressionToken::Kind::Symbol);
            t.text = std::move(name);
            out.push_back(std::move(t));
        } else if (is_symbol_char(c)) {
            // A '-' stays in the run only when a symbol character follows it. "BTC-USD" is
            // therefore one symbol and "1e-5" one number, while "A - B" and "A -B" subtract,
            // because the space has already ended the first run.
            std::size_t start = i;
            ++i;
            while (i < n && (is_symbol_char(cs[i]) || (cs[i] == '-' && sym_at(i + 1)))) ++i;
            std::string_view run = text.substr(at[start], at[i] - at[start]);
            if (auto v = read_float(run)) {
                ExpressionToken t = token(ExpressionToken::Kind::Number);
                t.number = *v;
                out.push_back(std::move(t));
            } else {
                ExpressionToken t = token(ExpressionToken::Kind::Symbol);
                t.text = ascii_upper(run);
                out.push_back(std::move(t));
            }
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<ParsedExpression> parse_expression(std::string_view text) {
    auto toks = tokenize_expression(text);
    // The token limit also bounds the length of the left chain, and with it the recursion in
    // clone() and in the destruction of the tree, which go one level deeper per link.
    if (!toks || toks->size() > kMaxExpressionTokens) return std::nullopt;
    ParsedExpression result;
    Parser p(*toks, result.symbols);
    auto root = p.sum();
    // Leftover tokens, as in "A B" or "A)", are an error. So is a formula without any symbol, such
    // as "2*3", which lets callers rely on a first symbol being there.
    if (!root || !p.done() || result.symbols.empty()) return std::nullopt;
    result.root = std::move(*root);
    return result;
}

double eval_expression(const ExpressionNode& tree, std::span<const double> values) {
    switch (tree.kind) {
        case ExpressionNode::Kind::Number: return tree.number;
        case ExpressionNode::Kind::Symbol: return tree.symbol < values.size() ? values[tree.symbol] : std::nan("");
        case ExpressionNode::Kind::Negate: return -eval_expression(*tree.left, values);
        case ExpressionNode::Kind::Infix: {
            // Long left chains (A + B + C + ...) are walked iteratively.
            std::vector<const ExpressionNode*> chain;
            // Unlike the printer, this follows infix nodes of either class, since brackets do not
            // matter here. For A*B + C the chain is '+', '*' and the walk ends at A; going back,
            // A*B is computed first and C is added to it.
            const ExpressionNode* cur = &tree;
            while (cur->kind == ExpressionNode::Kind::Infix) {
                chain.push_back(cur);
                cur = cur->left.get();
            }
            double acc = eval_expression(*cur, values);
            for (auto it = chain.rbegin(); it != chain.rend(); ++it)
                acc = apply((*it)->op, acc, eval_expression(*(*it)->right, values));
            return acc;
        }
    }
    return std::nan("");
}

// Looks at tokens only and does not check that the formula parses. "BTC-USD" is one symbol token
// and gives false; "A/" gives true although parse_expression refuses it.
bool is_symbol_expression(std::string_view text) {
    auto toks = tokenize_expression(text);
    if (!toks) return false;
    for (auto& t : *toks)
        if (t.kind == ExpressionToken::Kind::Operator || t.kind == ExpressionToken::Kind::OpenParen) return true;
    return false;
}

std::string format_expression_tree(const ExpressionNode& tree, std::span<const std::string> names,
                                   ExpressionStyle style) {
    std::string out;
    print(tree, names, style, out);
    return out;
}

std::string format_expression_term(std::string_view term, std::span<const core::Symbol> known) {
    if (term.find(':') != std::string_view::npos) return std::string(term);
    // The first match wins, so the order of the known symbols decides between exchanges that list
    // the same ticker.
    for (const auto& s : known) {
        if (core::symbol_ticker(s.id) == term) return s.id;
    }
    // With no known match the exchange is picked by quote suffix. The length tests demand
    // something before the suffix: "ETHBTC" goes to BINANCE, while "BTC" alone and "AAPL" go to
    // YAHOO.
    bool binance = (term.size() > 4 && (term.ends_with("USDT") || term.ends_with("USDC"))) ||
                   (term.size() > 5 && term.ends_with("FDUSD")) ||
                   (term.size() >= 4 && (term.ends_with("BTC") || term.ends_with("ETH") || term.ends_with("BNB")));
    return std::string(binance ? "BINANCE:" : "YAHOO:") + std::string(term);
}

std::optional<core::Symbol> resolve_symbol_expression(std::string_view text, std::span<const core::Symbol> known) {
    auto parsed = parse_expression(text);
    if (!parsed) return std::nullopt;
    // Runs parallel to parsed->symbols, because the tree's indexes are used to look up names here.
    std::vector<std::string> names;
    names.reserve(parsed->symbols.size());
    for (auto& s : parsed->symbols) names.push_back(format_expression_term(s, known));
    core::Symbol out;
    out.id = format_expression_tree(parsed->root, names, ExpressionStyle::Id);
    out.description = format_expression_tree(parsed->root, names, ExpressionStyle::Description);
    out.kind = core::AssetClass::Index;
    out.currency.clear();
    out.tick_size = 0.000001;
    out.min_qty = 0.0;
    // The first symbol sets the time zone for the whole expression. A known symbol's own zone
    // takes precedence over the one derived from its id.
    out.timezone = std::string(core::exchange_time_zone(names.front()));
    for (const auto& k : known)
        if (k.id == names.front()) {
            out.timezone = k.timezone;
            break;
        }
    return out;
}

// Each index must be rewritten exactly once, as a second pass would map it again: with the mapping
// {1, 0} the two symbols would swap and swap back. The root is handled here, right operands by the
// recursive call, and left children just before the loop steps onto them.
void remap_expression_symbols(ExpressionNode& tree, std::span<const std::size_t> mapping) {
    if (tree.kind == ExpressionNode::Kind::Symbol && tree.symbol < mapping.size()) tree.symbol = mapping[tree.symbol];
    // Left chains can be long; walk them iteratively.
    for (ExpressionNode* cur = &tree; cur;) {
        if (cur->right) remap_expression_symbols(*cur->right, mapping);
        ExpressionNode* next = cur->left.get();
        if (next && next->kind == ExpressionNode::Kind::Symbol && next->symbol < mapping.size())
            next->symbol = mapping[next->symbol];
        cur = next;
    }
}

}  // namespace orv::data
