// The members read from a line without building it, against a plain account
// of the rule over generated objects: a member found once as a scalar is that
// scalar; found as a container, found twice or not found, it is null; only
// chains of objects from the top lead to a member, never arrays.
#include "agent/json_fields.hpp"

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <string>
#include <vector>

namespace orv::agent::detail {
namespace {

using nlohmann::json;

// A generated value: a scalar, or an object or array of members.
struct Node {
    enum Kind { Scalar, Object, Array } kind = Scalar;
    json scalar;
    std::vector<std::pair<std::string, Node>> members;  // an array's keys are empty
};

constexpr const char* kKeys[] = {"a", "b", "c"};

// Builds a value from the choices, one level deeper each time it nests.
Node build(const std::vector<int>& choices, std::size_t& at, int depth) {
    auto take = [&](int n) { return at < choices.size() ? choices[at++] % n : 0; };
    Node n;
    const int kind = depth >= 5 ? 0 : take(3);
    if (kind == 0) {
        switch (take(4)) {
            case 0: n.scalar = take(100) - 50; break;
            case 1: n.scalar = std::string(std::size_t(take(3)), 'x'); break;
            case 2: n.scalar = take(2) == 1; break;
            default: n.scalar = nullptr; break;
        }
        return n;
    }
    n.kind = kind == 1 ? Node::Object : Node::Array;
    const int count = take(4);
    for (int i = 0; i < count; ++i) {
        std::string key = n.kind == Node::Object ? kKeys[take(3)] : "";
        n.members.emplace_back(std::move(key), build(choices, at, depth + 1));
    }
    return n;
}

std::string text_of(const Node& n) {
    if (n.kind == Node::Scalar) return n.scalar.dump();
    std::string out = n.kind == Node::Object ? "{" : "[";
    for (std::size_t i = 0; i < n.members.size(); ++i) {
        if (i > 0) out += ",";
        if (n.kind == Node::Object) out += json(n.members[i].first).dump() + ":";
        out += text_of(n.members[i].second);
    }
    return out + (n.kind == Node::Object ? "}" : "]");
}

// Every member reached from the top through objects only, by its keys.
void members_at(const Node& n, std::vector<std::string>& keys,
                std::vector<std::pair<std::vector<std::string>, const Node*>>& out) {
    if (n.kind != Node::Object) return;
    for (const auto& [k, v] : n.members) {
        keys.push_back(k);
        out.emplace_back(keys, &v);
        members_at(v, keys, out);
        keys.pop_back();
    }
}

RC_GTEST_PROP(ShallowMembers, EachMemberIsTheOneScalarAtItsPathOrNull, ()) {
    const auto choices = *rc::gen::container<std::vector<int>>(rc::gen::inRange(0, 1000));
    std::size_t at = 0;
    Node top = build(choices, at, 0);
    if (*rc::gen::inRange(0, 4) > 0) top.kind = Node::Object;  // mostly objects, as the lines are
    if (top.kind == Node::Object)
        for (auto& [k, v] : top.members)
            if (k.empty()) k = "a";
    const std::string line = text_of(top);

    std::vector<MemberPath> paths;
    for (const char* a : kKeys) {
        paths.push_back({a});
        for (const char* b : kKeys) {
            paths.push_back({a, b});
            for (const char* c : kKeys) paths.push_back({a, b, c});
        }
    }
    const auto got = shallow_members(line, paths);
    if (top.kind != Node::Object) {
        RC_ASSERT(!got.has_value());
        return;
    }
    RC_ASSERT(got.has_value());
    RC_ASSERT(got->size() == paths.size());

    std::vector<std::pair<std::vector<std::string>, const Node*>> all;
    std::vector<std::string> keys;
    members_at(top, keys, all);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::vector<std::string> want_keys(paths[i].begin(), paths[i].end());
        int found = 0;
        const Node* hit = nullptr;
        for (const auto& [k, v] : all)
            if (k == want_keys) {
                ++found;
                hit = v;
            }
        const json want = found == 1 && hit->kind == Node::Scalar ? hit->scalar : json();
        if ((*got)[i] != want)
            RC_FAIL("line " + line + ", member " + json(want_keys).dump() + ": read " + (*got)[i].dump() + ", want " +
                    want.dump());
    }
}

}  // namespace
}  // namespace orv::agent::detail
