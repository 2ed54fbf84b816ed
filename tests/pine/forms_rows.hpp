// Hand-written scripts held to the general walk in a test: each row's
// script compiles, stops on an error exactly where the walk does, agrees
// with it bar for bar and reaches the register form.
#pragma once

#include <gtest/gtest.h>

#include <span>

#include "tests/pine/forms_check.hpp"

namespace orv::pine::test_gen {

struct RegisterRow {
    const char* what;
    const char* src;
    bool fails;  // the general walk stops on an error
};

inline void expect_register_rows(std::span<const RegisterRow> rows) {
    for (const RegisterRow& k : rows) {
        const FormsCheck c = forms_check(k.src);
        ASSERT_TRUE(c.compiled) << k.what << ": " << c.compile_error;
        EXPECT_EQ(c.failed, k.fails) << k.what;
        EXPECT_FALSE(c.mismatch) << k.what << ": " << c.mismatch.value_or("");
        EXPECT_TRUE(c.forms & kFormRegister) << k.what;
    }
}

}  // namespace orv::pine::test_gen
