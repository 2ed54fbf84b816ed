// The open modal dialog: which of the fifteen dialogs it is, with the state
// that dialog edits. The app layer opens a dialog by storing one in
// `App.modal` (a feature hands back its dialog's state for that); the dialog
// host draws it every frame.
#pragma once

#include "app/chart/mod/dialog_states.hpp"
#include "app/dialog_forms_state.hpp"
#include "app/dialogs/indicator_picker_state.hpp"
#include "app/dialogs/small_dialogs_state.hpp"
#include "app/dialogs/strategy_props/strategy_props_state.hpp"
#include "app/dialogs/symbol/symbol_state.hpp"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

namespace orv::app {

// In declaration order; the number is the dialog's place in that order.
enum class DialogKind : std::uint8_t {
    SymbolSearch = 0,
    Indicators = 1,
    StudySettings = 2,
    ChartSettings = 3,
    SaveTemplate = 4,
    ChangeInterval = 5,
    GoToDate = 6,
    AlertEditor = 7,
    DataProviders = 8,
    StrategyProperties = 9,
    PaperAccount = 10,
    WhatsNew = 11,
    Index = 12,
    ClearPriceCache = 13,
    PythonNotice = 14,
};

using DialogPayload =
    std::variant<std::monostate, SymbolDialog, IndicatorPicker, StudySettingsState, ChartSettingsState,
                 SaveTemplateState, ChangeIntervalState, GoToDateState, AlertDialogFrame, ProviderDialogFrame,
                 StrategyPropsForm, PaperAccountForm, WhatsNewState, IndexDialogFrame>;

struct ModalDialog {
    DialogKind kind = DialogKind::SymbolSearch;
    DialogPayload payload{};
};

template <class>
inline constexpr bool kNotOneDialogsState = false;

// The dialog a state belongs to: each payload type but the empty one is one dialog's.
template <class T>
constexpr DialogKind dialog_kind_of() {
    if constexpr (std::is_same_v<T, SymbolDialog>) return DialogKind::SymbolSearch;
    else if constexpr (std::is_same_v<T, IndicatorPicker>) return DialogKind::Indicators;
    else if constexpr (std::is_same_v<T, StudySettingsState>) return DialogKind::StudySettings;
    else if constexpr (std::is_same_v<T, ChartSettingsState>) return DialogKind::ChartSettings;
    else if constexpr (std::is_same_v<T, SaveTemplateState>) return DialogKind::SaveTemplate;
    else if constexpr (std::is_same_v<T, ChangeIntervalState>) return DialogKind::ChangeInterval;
    else if constexpr (std::is_same_v<T, GoToDateState>) return DialogKind::GoToDate;
    else if constexpr (std::is_same_v<T, AlertDialogFrame>) return DialogKind::AlertEditor;
    else if constexpr (std::is_same_v<T, ProviderDialogFrame>) return DialogKind::DataProviders;
    else if constexpr (std::is_same_v<T, StrategyPropsForm>) return DialogKind::StrategyProperties;
    else if constexpr (std::is_same_v<T, PaperAccountForm>) return DialogKind::PaperAccount;
    else if constexpr (std::is_same_v<T, WhatsNewState>) return DialogKind::WhatsNew;
    else if constexpr (std::is_same_v<T, IndexDialogFrame>) return DialogKind::Index;
    else static_assert(kNotOneDialogsState<T>, "not the state of one dialog");
}

// The dialog holding the state, of the kind its type names.
template <class T>
ModalDialog modal_dialog(T state) {
    return {dialog_kind_of<T>(), DialogPayload(std::move(state))};
}

// The dialog's state when it is of that type; none otherwise.
template <class T>
T* dialog_state(ModalDialog& d) {
    return std::get_if<T>(&d.payload);
}
template <class T>
const T* dialog_state(const ModalDialog& d) {
    return std::get_if<T>(&d.payload);
}

}  // namespace orv::app
