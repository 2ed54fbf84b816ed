/*
 * Turns the text of a service reply into JSON while limiting the memory that the tree may take. A
 * whole reply goes first to a quick reader and, if that gives up for a reason other than size, to
 * the library's event parser, which feeds a tree builder that counts its cost. For long lists a
 * second event handler follows a path to the list and hands over its elements one at a time, using
 * the same builder for each object or array element. In these handlers a false return stops the
 * parse, so errors and budget stops both surface as a failed parse.
 */
#include "data/reply_json.hpp"

#include "data/reply_tree.hpp"

#include "data/json.hpp"

#include <vector>

namespace orv::data {

namespace {

using nlohmann::json;

// Builds a tree from the reader's events, as the library's own builder does,
// and stops once the tree would pass its budget.
class TreeBuilder {
public:
    // Keeps a reference to `root`, which must outlive the builder and stay at the same address.
    TreeBuilder(json& root, std::size_t budget) : root_(root), budget_(budget) {}
    // Starts a new tree in the same root, keeping the builder's buffers.
    void restart() {
        // The root's old value is left alone; the caller clears it. `member_` may stay stale
        // because `key` sets it before an object's value is placed.
        stack_.clear();
        used_ = 0;
        too_large_ = false;
    }

    bool null() { return put(json(nullptr), 0); }
    bool boolean(bool v) { return put(json(v), 0); }
    bool number_integer(json::number_integer_t v) { return put(json(v), 0); }
    bool number_unsigned(json::number_unsigned_t v) { return put(json(v), 0); }
    bool number_float(json::number_float_t v, const std::string&) { return put(json(v), 0); }
    bool string(std::string& v) {
        // Computed before the move below, which leaves the length of `v` unspecified.
        const std::size_t cost = reply_tree::kStringCost + reply_tree::text_cost(v.size());
        return put(json(std::move(v)), cost);
    }
    bool binary(json::binary_t&) { return false; }  // not in JSON text
    bool start_object(std::size_t) { return open(json::value_t::object, reply_tree::kObjectCost); }
    bool start_array(std::size_t) { return open(json::value_t::array, reply_tree::kArrayCost); }
    bool key(std::string& k) {
        if (!charge(reply_tree::kMemberCost + reply_tree::text_cost(k.size()))) return false;
        // Creates the member as null and remembers its place for the value that follows. A
        // repeated key finds the same member again, so its last value wins, though each occurrence
        // is charged.
        member_ = &(*stack_.back())[std::move(k)];
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error_ = e.what();
        return false;
    }

    bool too_large() const { return too_large_; }
    const std::string& error() const { return error_; }

private:
    bool charge(std::size_t cost) {
        // Reaching the budget exactly is allowed: with a budget of 100 and 90 used, a cost of 10
        // passes and the next 1 fails.
        used_ += cost;
        if (used_ <= budget_) return true;
        too_large_ = true;
        return false;
    }
    // Moves a value to its final place and returns its address there, or null when the budget is
    // passed. With no open container the value is the root. In an array it is charged for its slot
    // as well; in an object it fills the member that `key` prepared.
    json* place(json&& v, std::size_t cost) {
        if (!charge(cost)) return nullptr;
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        json& parent = *stack_.back();
        if (parent.is_array()) {
            if (!charge(reply_tree::kSlotCost)) return nullptr;
            parent.push_back(std::move(v));
            return &parent.back();
        }
        *member_ = std::move(v);
        return member_;
    }
    bool put(json&& v, std::size_t cost) { return place(std::move(v), cost) != nullptr; }
    bool open(json::value_t type, std::size_t cost) {
        json* v = place(json(type), cost);
        if (!v) return false;
        // The pointer stays valid while the container is open: only the innermost open container
        // grows, so a parent array cannot reallocate under an open child.
        stack_.push_back(v);
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    json& root_;
    std::size_t budget_;
    std::size_t used_ = 0;
    std::vector<json*> stack_;
    json* member_ = nullptr;
    bool too_large_ = false;
    std::string error_;
};

// Reads everything, keeps nothing but the first error.
struct Checker : nlohmann::json_sax<json> {
    std::string error;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        error = e.what();
        return false;
    }
};

// Walks the reply, follows `path` down through objects, and builds each
// element of the list at its end on its own.
class ListReader {
public:
    using Take = std::function<void(std::string_view, json&&)>;
    // The path and `take` are not copied, so the reader may be used only while the caller's
    // arguments live.
    ListReader(std::initializer_list<std::string_view> path, ListShape shape, const Take& take)
        : path_(path), shape_(shape), take_(take) {}

    // `in_` splits every event: inside a container element it goes to the element's builder,
    // outside it to the walk along the path.
    bool null() { return in_ ? el_.null() : scalar(json(nullptr)); }
    bool boolean(bool v) { return in_ ? el_.boolean(v) : scalar(json(v)); }
    bool number_integer(json::number_integer_t v) { return in_ ? el_.number_integer(v) : scalar(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return in_ ? el_.number_unsigned(v) : scalar(json(v)); }
    bool number_float(json::number_float_t v, const std::string& s) {
        return in_ ? el_.number_float(v, s) : scalar(json(v));
    }
    bool string(std::string& v) { return in_ ? el_.string(v) : scalar(json(std::move(v))); }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t n) {
        if (in_) return ++depth_, el_.start_object(n);
        if (at_list_value()) return begin_element(json::value_t::object);
        return enter(ListShape::Object);
    }
    bool start_array(std::size_t n) {
        if (in_) return ++depth_, el_.start_array(n);
        if (at_list_value()) return begin_element(json::value_t::array);
        return enter(ListShape::Array);
    }
    bool key(std::string& k) {
        if (in_) return el_.key(k);
        Frame& f = frames_.back();
        if (f.list) key_ = std::move(k);
        else f.next_on_path = f.on_path && f.depth < path_.size() && k == path_.begin()[f.depth];
        return true;
    }
    bool end_object() { return in_ ? end_element(el_.end_object()) : leave(); }
    bool end_array() { return in_ ? end_element(el_.end_array()) : leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error_ = e.what();
        return false;
    }

    bool found() const { return found_; }
    const std::string& error() const { return error_; }

private:
    struct Frame {
        bool on_path = false;       // every member on the way here was on the path
        std::size_t depth = 0;      // path members followed to get here
        bool next_on_path = false;  // the member whose value comes next is on the path
        bool list = false;          // this is the list
    };

    // The view refers to `key_`, which the next key of the list overwrites, so `take` must copy a
    // key it wants to keep.
    std::string_view element_key() const { return shape_ == ListShape::Object ? std::string_view(key_) : ""; }
    // Whether the value that starts now is an element of the list.
    bool at_list_value() const { return !frames_.empty() && frames_.back().list; }
    // Whether a container of that shape starting now is the list itself.
    bool at_list(ListShape shape) const {
        // Only the first match is the list; a repeated path member later in the reply is walked
        // past. A container of the other shape is no match either.
        if (found_ || shape != shape_) return false;
        // An empty path means that the top-level container is itself the list.
        if (frames_.empty()) return path_.size() == 0;
        const Frame& f = frames_.back();
        return f.on_path && f.next_on_path && f.depth + 1 == path_.size();
    }
    bool enter(ListShape shape) {
        Frame f;
        if (frames_.empty()) {
            f.on_path = true;
        } else {
            const Frame& parent = frames_.back();
            f.on_path = parent.on_path && parent.next_on_path;
            f.depth = parent.depth + 1;
        }
        // Must come before the parent's mark is cleared and the new frame is pushed, since
        // `at_list` reads the mark from the last frame.
        f.list = at_list(shape);
        found_ = found_ || f.list;
        if (!frames_.empty()) frames_.back().next_on_path = false;
        frames_.push_back(f);
        return true;
    }
    bool leave() {
        frames_.pop_back();
        return true;
    }
    bool scalar(json&& v) {
        // A scalar element needs no builder and is handed over at once.
        if (at_list_value()) take_(element_key(), std::move(v));
        else if (!frames_.empty()) frames_.back().next_on_path = false;
        return true;
    }
    bool begin_element(json::value_t type) {
        element_ = json();
        el_.restart();
        in_ = true;
        // Counts the element's open containers. For {"a":[1]} it goes 1, 2, 1, 0, and at 0 the
        // element is complete.
        depth_ = 1;
        return type == json::value_t::object ? el_.start_object(0) : el_.start_array(0);
    }
    bool end_element(bool ok) {
        if (--depth_ > 0) return ok;
        in_ = false;
        take_(element_key(), std::move(element_));
        element_ = json();
        return ok;
    }

    std::initializer_list<std::string_view> path_;
    ListShape shape_;
    const Take& take_;
    std::vector<Frame> frames_;
    std::string key_;
    bool found_ = false;
    std::string error_;
    json element_;
    // Declared after `element_`, to which it holds a reference.
    TreeBuilder el_{element_, static_cast<std::size_t>(-1)};  // elements are small; no budget
    bool in_ = false;
    int depth_ = 0;
};

}  // namespace

std::expected<nlohmann::json, std::string> parse_reply_json(std::string_view body) {
    return parse_reply_json(body, kReplyTreeFactor * body.size() + kReplyTreeAllowance);
}

std::expected<nlohmann::json, std::string> parse_reply_json(std::string_view body, std::size_t budget_bytes) {
    auto quick = reply_tree::quick_tree(body, budget_bytes);
    if (quick) return std::move(*quick);
    // Parsing again would not make the tree smaller, so only the other misses go on to the event
    // parser, which also supplies the error text.
    if (quick.error() == reply_tree::QuickMiss::TooLarge) return std::unexpected(std::string(kReplyTooLarge));
    json root;
    TreeBuilder builder(root, budget_bytes);
    const bool ok = json::sax_parse(body.begin(), body.end(), &builder);
    // Asked before `ok`: a budget stop also makes the parse fail, but leaves no error text.
    if (builder.too_large()) return std::unexpected(std::string(kReplyTooLarge));
    if (!ok) return std::unexpected(builder.error());
    return root;
}

json reply_json_or_discarded(std::string_view body) {
    auto tree = parse_reply_json(body);
    if (!tree) return json(json::value_t::discarded);
    return std::move(*tree);
}

std::expected<void, std::string> check_reply_json(std::string_view body) {
    Checker checker;
    if (!json::sax_parse(body.begin(), body.end(), &checker)) return std::unexpected(checker.error);
    return {};
}

// Elements are delivered as they are read, so `take` may already have run when an error comes
// back. False means valid JSON without the list; an empty list gives true.
std::expected<bool, std::string> for_each_reply_element(
    std::string_view body, std::initializer_list<std::string_view> path, ListShape shape,
    const std::function<void(std::string_view key, nlohmann::json&& element)>& take) {
    ListReader reader(path, shape, take);
    if (!json::sax_parse(body.begin(), body.end(), &reader)) return std::unexpected(reader.error());
    return reader.found();
}

std::string_view reply_error_for_user(std::string_view error) {
    // Parser details are replaced by a general text; only the size message passes through.
    return error == kReplyTooLarge ? kReplyTooLarge : kReplyNotServiceData;
}

}  // namespace orv::data
