// The active chart's drawings in the workspace: written when the chart's
// drawings changed since they were last written.
#pragma once

namespace orv::app {

class App;

// With `immediate` unset the write waits until a drawing edit has settled
// (2 s after the last layout save while a drawing is selected).
void drawings_store_write(App& app, bool immediate);

}  // namespace orv::app
