/*
 * Compiles a saved document apart from the chart and brings the outcome back into it.
 * start_editor_check leaves the pending compile in doc.checking; take_editor_checks polls that
 * field until an outcome arrives, then clears it and keeps only an error.
 */
#include "app/editor/script_check.hpp"

#include "app/scripting/chart_scripts.hpp"
#include "core/scripts_tree.hpp"
#include "script/study_maker.hpp"

#include <algorithm>

namespace orv::app {

void start_editor_check(const EditorContext& cx, EditorDoc& doc) {
    // Both are cleared before any early return, so neither a pending check nor an error from an
    // earlier save outlives this one.
    doc.checking.reset();
    doc.check_error.reset();
    const auto lang = core::script_lang_from_path(doc.path);
    if (!cx.script_runs || !lang || *lang == ScriptLang::Python) return;
    if (std::ranges::any_of(cx.chart_scripts, [&](const ChartScript& s) { return s.path == doc.path; })) return;
    const ChartScriptsState& st = *cx.script_runs;
    base::json::Value overrides = st.load_props ? st.load_props(doc.path) : base::json::Value();
    std::function<void()> done;
    if (st.repaint) done = [repaint = st.repaint] { (*repaint)(); };
    doc.checking = start_script_compile(st, cx.chart.symbol, *lang, doc.saved_text, doc.path, std::move(overrides),
                                        std::move(done));
}

void take_editor_checks(const EditorContext& cx) {
    for (EditorDoc& doc : cx.editor.docs) {
        if (!doc.checking) continue;
        auto made = doc.checking->take();
        // No outcome yet: the check stays pending for the next call.
        if (!made) continue;
        doc.checking.reset();
        // A library compiles on its own; only the chart refuses to draw one.
        if (!*made) doc.check_error = std::move(made->error());
    }
}

}  // namespace orv::app
