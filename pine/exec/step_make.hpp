// The maker of step programs' trees (step_make.cpp): a float tree of any
// depth lowered to steps into registers, shared by the programs of loop
// bodies and of the steady body (step_program.cpp). Private to the
// interpreter's files.
#pragma once

#include <cstdint>
#include <vector>

#include "pine/exec/forms.hpp"
#include "pine/exec/steps.hpp"

namespace orv::pine::detail {

// Makes the steps. Along the float statements of a block's top level, a
// variable one of them stored is held in a register of its own (its home),
// and the trees and ifs that follow read it there: a statement that can't
// store its float ends the program's pass (the rest of it runs as the
// block's loop runs it), so a home always holds what its variable does:
// a float, or NaN where the variable is na (a store of a tree that gives
// na, na_from_leaves). Any other statement may change any variable: the
// homes are let go there.
class Maker {
public:
    // `pinned`: the variables read in registers from kHomesEnd on (none:
    // null); `counter`: the loop's counter, read in kCounterReg (kNoSlot:
    // none); `constants`: where literals are kept in registers from
    // kRegisters on (null where the program has no such registers, and
    // steps set them).
    explicit Maker(std::vector<Step>& ops, const std::uint16_t* pinned = nullptr, std::uint16_t counter = kNoSlot,
                   std::vector<double>* constants = nullptr)
        : ops_(ops), counter_(counter), constants_(constants) {
        for (int k = 0; k < kPinned; ++k) pinned_[k] = pinned ? pinned[k] : kNoSlot;
    }
    // Steps that leave node x's float value in register d; the steps made
    // other than calls are counted in `made`, the calls in `calls`.
    void tree(const Expr& x, std::uint8_t d);
    // The home of the variable in `slot`, if it has one.
    std::uint8_t home_of(std::uint16_t slot) const {
        for (int k = 0; k < kPinned; ++k)
            if (pinned_[k] == slot) return std::uint8_t(kHomesEnd + k);
        for (std::size_t k = 0; k < homes_.size(); ++k)
            if (homes_[k] == slot) return std::uint8_t(kTemps + k);
        return kNoHome;
    }
    // A home for the variable in `slot`, just stored; none when all are taken.
    std::uint8_t take_home(std::uint16_t slot) {
        if (const std::uint8_t h = home_of(slot); h != kNoHome) return h;
        if (kTemps + homes_.size() >= std::size_t(kHomesEnd)) return kNoHome;
        homes_.push_back(slot);
        return std::uint8_t(kTemps + homes_.size() - 1);
    }
    void drop_home(std::uint16_t slot) {
        for (std::uint16_t& h : homes_)
            if (h == slot) h = kNoSlot;
    }
    void drop_homes() { homes_.clear(); }
    // A step that leaves bar price read p (past_read) in register d.
    void past(const Expr& p, std::uint8_t d);
    int made = 0;
    int calls = 0;
    // Along one store's tree (from begin_tree): the registers of its leaves
    // that are homes, pinned variables or the counter, or 0 where some leaf
    // is read otherwise (a call, a variable or bar field in its slot, a past
    // price), whose reads the general path may make differently.
    void begin_tree() {
        pure_ = true;
        leaves_ = 0;
    }
    std::uint32_t leaves() const { return pure_ ? leaves_ : 0; }

private:
    void put(const Step& op) { ops_.push_back(op); }
    void call(const Expr& x, std::uint8_t d);
    // Steps of their own for nodes whose float evaluators read in place: an
    // array's item (num_item), a variable's past value at an offset tree
    // (num_back_tree), a pure built-in of numbers (its float form), a leaf
    // standing as a branch, not, negation, and, or, a comparison, a choice
    // and the whole trees of a running sum, its mean and a crossing; false,
    // with nothing made, for a shape they don't take.
    bool item(const Expr& x, std::uint8_t d);
    bool back(const Expr& x, std::uint8_t d);
    bool pure(const Expr& x, std::uint8_t d);
    bool leaf(const Expr& x, std::uint8_t d);
    bool unary(const Expr& x, std::uint8_t d);
    bool logic(const Expr& x, std::uint8_t d);
    bool arithmetic(const Expr& x, std::uint8_t d);
    bool comparison(const Expr& x, std::uint8_t d);
    bool choice(const Expr& x, std::uint8_t d);
    bool whole(const Expr& x, std::uint8_t d);
    // A past value at a literal offset (a price, or a variable's: `ring`
    // the code that reads it) into r[d]; false for any other.
    bool past_into(const Expr& p, std::uint16_t ring, std::uint8_t d);
    // Operand k of binary node x read as `m` by an arithmetic step; false
    // for a form with no step.
    bool side(const Expr& x, int k, Mode m, bool checked, std::uint8_t d, std::uint8_t& kind, std::uint8_t& reg,
              std::uint16_t& where, double& lit, bool& has_lit);
    // Operand k of comparison c read as `m`, from r[d] where it needs a
    // register; `right`: it may be an int literal.
    bool compare_side(const Expr& c, int k, Mode m, std::uint8_t d, std::uint8_t& kind, std::uint8_t& reg,
                      std::uint16_t& where, std::int64_t* lit);
    // A branch of a choice into r[d] (num_branch), a literal as a float alone.
    void branch(const Expr& x, std::uint8_t d, std::uint8_t& reg);
    // A register holding v for good; false where the program has none left.
    bool constant(double v, std::uint8_t& reg);
    // Back to `size` steps, for a form made another way.
    void back_to(std::size_t size, int was_made, int was_calls, bool was_pure, std::uint32_t was_leaves) {
        ops_.resize(size);
        made = was_made;
        calls = was_calls;
        pure_ = was_pure;
        leaves_ = was_leaves;
    }
    std::vector<Step>& ops_;
    std::vector<std::uint16_t> homes_;  // the slot of each home's variable
    std::uint16_t pinned_[kPinned];     // the pinned variables' slots, or kNoSlot
    std::uint16_t counter_;             // the counter's slot where it is read in kCounterReg, or kNoSlot
    std::vector<double>* constants_;
    bool pure_ = false;
    std::uint32_t leaves_ = 0;
};

// A bar's past price read in place, at a literal offset or one in a variable.
bool past_read(const Expr& p);
// The index of array.get node g as item_reg reads it: its slot (or kNoSlot
// for a literal) and what is added to it (or the literal); false for a form
// that reads no int.
bool item_index(const Expr& g, std::uint16_t& slot, std::int64_t& add);

}  // namespace orv::pine::detail
