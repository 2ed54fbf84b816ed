// The dialogs whose forms belong to other parts of the program (alerts, data
// providers, custom indices, paper accounts): each form is its feature's, the
// dialog host holds them through this header.
#pragma once

#include "app/alerts/alert_dialog_state.hpp"
#include "app/indices/index_form.hpp"
#include "app/paper/paper_account_form.hpp"
#include "app/settings/settings_state.hpp"
