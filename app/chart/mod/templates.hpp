// Indicator templates (a named set of studies with their panes) and study
// defaults (the inputs and look a study is added with).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/chart/mod/saved.hpp"
#include "base/error.hpp"
#include "series/inputs.hpp"

namespace orv::app {

// The json of a template of kind "indicators".
struct StudyTemplate {
    std::uint32_t version = 1;
    std::vector<SavedStudy> studies;
    std::vector<Pane> panes;  // the price pane (id 0) included
    friend bool operator==(const StudyTemplate&, const StudyTemplate&) = default;
};

// The json of an `indicator_defaults` row.
struct StudyDefault {
    series::Inputs inputs;
    StudyLook look;
    friend bool operator==(const StudyDefault&, const StudyDefault&) = default;
};

}  // namespace orv::app
