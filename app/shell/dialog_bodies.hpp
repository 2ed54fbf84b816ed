// The content of each dialog, drawn by the dialog host below the header and
// the rule. Each returns true when it closed itself (its own buttons or a
// completed action). The dialogs folder's own bodies are in
// dialogs/dialog_bodies.hpp; here are the frames of the dialogs whose forms
// belong to other parts (alerts, data providers, custom indices, paper accounts).
#pragma once

#include "app/dialog_forms_state.hpp"
#include "app/dialogs/dialog_bodies.hpp"

#include <span>
#include <string>
#include <string_view>

namespace orv::app {

class App;
struct DialogEnv;

bool alert_body(AlertDialogFrame& s, App& app, DialogEnv& env);
bool data_providers_body(ProviderDialogFrame& s, App& app, DialogEnv& env);
bool paper_account_body(PaperAccountForm& s, App& app, DialogEnv& env);
bool index_body(IndexDialogFrame& s, App& app, DialogEnv& env);

// Whether a paper account name is taken: by the active account when creating
// one, or by any other saved account. Exact, after trimming.
bool paper_account_name_taken(std::string_view name, bool is_new, std::string_view active_name,
                              std::span<const std::string> other_names);

}  // namespace orv::app
