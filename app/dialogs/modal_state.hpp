// The open modal dialog: one kind with the little state the shell hands it
// when it opens. The dialog host draws it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv::app {

enum class DialogKind : std::uint8_t {
    SymbolSearch,
    IndicatorPicker,
    ChangeInterval,
    CreateAlert,
    SaveIndicatorTemplate,
    WhatsNew = 13,
    PythonNotice = 16,
};

// Who a symbol search serves.
enum class SearchPurpose : std::uint8_t { Compare = 0, OpenOnChart = 3 };

// The indicator picker's first category.
enum class PickerCategory : std::uint8_t { Favorites = 6, AllIndicators = 7 };

struct ModalDialog {
    DialogKind kind = DialogKind::SymbolSearch;
    std::string text;  // the search query, the typed interval or the template name
    SearchPurpose purpose = SearchPurpose::OpenOnChart;
    PickerCategory category = PickerCategory::AllIndicators;
    bool focus = false;
    std::vector<std::string> releases;  // what's new: the versions to show, newest first
    friend bool operator==(const ModalDialog&, const ModalDialog&) = default;
};

}  // namespace orv::app
