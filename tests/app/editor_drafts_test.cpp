// Unsaved editor texts survive closing the program: kept in the workspace at
// exit, they open again as unsaved documents; a tab closed with its changes
// dropped is not kept.
#include "app/shell/editor_tab.hpp"
#include "app/editor/documents.hpp"
#include "app/editor/drafts.hpp"
#include "app/editor/drafts_doc.hpp"
#include "app/editor/editor_files.hpp"
#include "app/widgets/panel_env.hpp"
#include "core/settings.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/editor/editor_state.hpp"
#include "app/onboarding/onboarding_state.hpp"
#include "tests/app/editor_tab_fixture.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>

namespace orv::app {
namespace {

namespace fs = std::filesystem;
using testing_util::AppHarness;
using testing_util::text_rect;

TEST(EditorDraftsDoc, ReadsWhatItWritesAndRefusesTheRest) {
    // The second text holds quotes, a newline, a tab and a literal backslash followed by u00e9; a
    // reader that unescaped it twice would give back one accented letter instead of those six
    // characters.
    const std::vector<EditorDraft> drafts{{"a.pine", "plot(close)\n"}, {"lib/b.py", "x = \"\\u00e9\"\n\t"}};
    const auto back = read_editor_drafts_json(editor_drafts_to_json(drafts));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, drafts);
    struct Case {
        std::string text;
        bool reads;
    };
    // An empty array is a valid set of no drafts. The refused texts are a wrong top-level type, a
    // missing text, a path that is a number, 100,000 nested arrays that must fail without
    // exhausting the stack, and an array left unclosed.
    const Case cases[] = {
        {"[]", true},
        {"{}", false},
        {"[{\"path\": \"a.pine\"}]", false},
        {"[{\"path\": 1, \"text\": \"x\"}]", false},
        {std::string(100'000, '['), false},
        {"[{\"path\": \"a.pine\", \"text\": \"x\"}", false},
    };
    for (const Case& c : cases) EXPECT_EQ(read_editor_drafts_json(c.text).has_value(), c.reads) << c.text.substr(0, 40);
}

struct EditorDrafts : testing_util::EditorTabFixture {
    void SetUp() override {
        EditorTabFixture::SetUp();
        write("a.pine", "plot(close)\n");
        write("b.pine", "plot(open)\n");
    }
    // Opens `name` from the explorer and types `text` at the start of its code.
    void edit(const std::string& name, std::string_view text) {
        frames(2);
        const auto row = text_rect(painter, name);
        ASSERT_TRUE(row) << name;
        click(row->center());
        frames(2);
        // The click puts the focus in the code; Ctrl+Home then moves the caret to the very start,
        // so typing x turns plot(close) into xplot(close).
        click(code_point("plot"));
        key(ImGuiKey_Home, ImGuiMod_Ctrl);
        type(text);
    }
    // The program closes and starts again on the same workspace; `while_closed`
    // runs in between.
    void restart(const std::function<void()>& while_closed = {}) {
        // The drafts are kept by on_exit, so it runs before the App is destroyed, and the old App
        // is gone before the folder is changed or opened again. References into h.app->editor
        // taken before a restart dangle afterwards.
        h.app->on_exit();
        h.app.reset();
        if (while_closed) while_closed();
        std::optional<core::Workspace> slot;
        CreationContext context{h.frames.ui(), h.frames.fonts(), nullptr};
        auto made = create_app(context, slot, h.dir.path(), true);
        ASSERT_TRUE(made) << made.error();
        h.app.reset(static_cast<App*>(made->release()));
        h.app->onboarding.phase = OnboardingPhase::Done;
    }
};

TEST_F(EditorDrafts, UnsavedTextOpensAgainUnsavedAfterARestart) {
    edit("a.pine", "x");
    EditorState& e = h.app->editor;
    ASSERT_EQ(e.docs.size(), 1u);
    ASSERT_EQ(e.docs[0].text, "xplot(close)\n");
    restart();
    EditorState& again = h.app->editor;
    ASSERT_EQ(again.docs.size(), 1u);
    EXPECT_EQ(again.docs[0].path, "a.pine");
    EXPECT_EQ(again.docs[0].text, "xplot(close)\n");
    // The text comes from the kept draft and saved_text from the file; their difference is what
    // makes the document unsaved.
    EXPECT_EQ(again.docs[0].saved_text, "plot(close)\n");
    EXPECT_TRUE(doc_unsaved(again.docs[0]));
    EXPECT_EQ(test::read_all(dir / "a.pine"), "plot(close)\n") << "nothing is written over the file unasked";
    // Saved now, it is no longer kept: the next start opens nothing.
    draw();
    h.frames.key_press(ImGuiKey_S, ImGuiMod_Ctrl);
    frames(2);
    EXPECT_EQ(test::read_all(dir / "a.pine"), "xplot(close)\n");
    restart();
    // An entry left over from the first exit would bring the document back here.
    EXPECT_TRUE(h.app->editor.docs.empty());
}

TEST_F(EditorDrafts, ATabClosedWithItsChangesDroppedIsNotKept) {
    edit("b.pine", "y");
    EditorState& e = h.app->editor;
    const EditorDoc* b = active_editor_doc(e);
    ASSERT_TRUE(b && b->path == "b.pine" && doc_unsaved(*b));
    const std::size_t open = e.docs.size();
    request_close_editor_tab(e, e.active_doc);
    ASSERT_EQ(e.docs.size(), open) << "the first request only asks";
    // The second request for the same tab drops the changes. The pointer b leads into e.docs, so
    // it is not used past this call.
    request_close_editor_tab(e, e.active_doc);
    ASSERT_EQ(e.docs.size(), open - 1);
    restart();
    for (const EditorDoc& d : h.app->editor.docs) EXPECT_NE(d.path, "b.pine");
}

TEST_F(EditorDrafts, AKeptTextOutsideTheScriptsFolderIsNotOpened) {
    const std::vector<EditorDraft> drafts{{"../evil.pine", "x"}, {"a.pine", "y"}, {"notes.txt", "z"}};
    // The drafts are stored between the two runs: any earlier, the first App's exit could write
    // over them; any later, the new App would already have read its own.
    restart([&] {
        auto ws = core::load_workspace(h.dir.path());
        ASSERT_TRUE(ws);
        ASSERT_TRUE(core::put_setting(store_write_for_tests(), *ws, kEditorDraftsKey, editor_drafts_to_json(drafts)));
    });
    // Of the three, ../evil.pine leaves the folder and notes.txt is no script, so only a.pine
    // opens, with y in place of the file's text.
    ASSERT_EQ(h.app->editor.docs.size(), 1u);
    EXPECT_EQ(h.app->editor.docs[0].path, "a.pine");
    EXPECT_EQ(h.app->editor.docs[0].text, "y");
}

}  // namespace
}  // namespace orv::app
