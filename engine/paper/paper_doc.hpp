// The saved form of every paper account: one compact JSON document, the
// active account first. Only finite numbers are ever written, so a saved
// document always reads back.
#pragma once

#include "base/error.hpp"
#include "engine/paper/account.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::engine {

struct PaperSaved {
    std::vector<Account> accounts;
    std::uint64_t active = 0;
};

// The document of `active` followed by `others`, `active` written as 0.
// `dropped` counts records left out because they held a number that is not
// finite (the model never makes one; this keeps the rest readable if it did).
std::string paper_accounts_json(const Account& active, std::span<const Account> others, std::size_t* dropped = nullptr);

base::Result<PaperSaved> read_paper_saved(std::string_view text);
// The earlier one-account form.
base::Result<Account> read_paper_account(std::string_view text);

struct LoadedPaper {
    Account active;
    std::vector<Account> others;
};
// From the stored `paper_accounts` text if it reads and holds an account,
// else the one-account text, else a fresh "Paper account" of 100,000.
LoadedPaper choose_paper_accounts(const base::Result<PaperSaved>* saved, const base::Result<Account>* single);

}  // namespace orv::engine
