// The content of each dialog, drawn by the dialog host below the header and
// the rule. Each returns true when it closed itself (its own buttons or a
// completed action). The dialogs folder's own bodies are in
// dialogs/dialog_bodies.hpp; here are the frames of the dialogs whose forms
// belong to other parts (data providers, paper accounts).
#pragma once

#include "app/dialog_forms_state.hpp"
#include "app/dialogs/dialog_bodies.hpp"
#include "app/settings/providers_page.hpp"
#include "core/store_write.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orv::app {

struct DialogEnv;
struct PaperState;

bool data_providers_body(core::StoreWrite can_write, ProviderDialogFrame& s, const ProviderSaveContext& cx,
                         DialogEnv& env);
// What the paper account form's buttons asked: nothing, to close it, or to
// create or save the account as the form stands (the caller does, and the
// dialog closes when that worked).
enum class PaperAccountChoice : std::uint8_t { None, Cancel, Submit };
PaperAccountChoice paper_account_body(PaperAccountForm& s, const PaperState& paper, DialogEnv& env);

// Whether a paper account name is taken: by the active account when creating
// one, or by any other saved account. Exact, after trimming.
bool paper_account_name_taken(std::string_view name, bool is_new, std::string_view active_name,
                              std::span<const std::string> other_names);

}  // namespace orv::app
