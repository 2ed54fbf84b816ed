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

#include <cstddef>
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

// The dialog a state belongs to: the payload's alternatives after the empty
// one follow the kinds' order, so a state's place there names its dialog.
template <class T, std::size_t I = 1>
constexpr DialogKind dialog_kind_of() {
    static_assert(I < std::variant_size_v<DialogPayload>, "not the state of one dialog");
    if constexpr (std::is_same_v<T, std::variant_alternative_t<I, DialogPayload>>)
        return static_cast<DialogKind>(I - 1);
    else return dialog_kind_of<T, I + 1>();
}
static_assert(dialog_kind_of<SymbolDialog>() == DialogKind::SymbolSearch);
static_assert(dialog_kind_of<AlertDialogFrame>() == DialogKind::AlertEditor);
static_assert(dialog_kind_of<IndexDialogFrame>() == DialogKind::Index);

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
