/*
 * Checks the way a picture gets from the desktop's file chooser into an image drawing. A chooser
 * yields a path, the loader reads and decodes that file and sends one PickResult over a channel,
 * and receive_picked_image takes the result into the chart or turns it into a notice. The tests
 * follow that order, from name and file reading through the loader, its thread and the chooser
 * programs to the receiving side. The pick carries its target with it, so that a chart changed in
 * the meantime can be told apart. Loader runs share one repaint counter that is not reset between
 * them.
 */
#include "app/pictures/chart_image_load.hpp"
#include "app/chart/media/image_cell.hpp"
#include "app/chart/media/image_pick.hpp"
#include "app/chart/drawing_ui/image_pick_apply.hpp"
#include "app/chart/mod/chart.hpp"
#include "base/base64.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

namespace orv::app {
namespace {

std::atomic<int> pick_test_repaints{0};
void count_pick_repaint() { ++pick_test_repaints; }

// Builds a path without looking for the file, which the missing.png case relies on.
std::filesystem::path pick_fixture(const char* name) { return std::filesystem::path(ORV_FIXTURES) / "images" / name; }

struct NameCase {
    std::string path;
    std::string name;
};

TEST(ChartImagePick, TheNameIsTheFinalComponentCleanedAndCut) {
    // Dropping comes before cutting: five control characters and 125 y give 120 y, where cutting
    // first would leave 115. The literal with U+0001 is split because a hex escape would swallow
    // the b after it. A name that isn't valid UTF-8 is replaced whole, not reduced to its .png.
    const NameCase cases[] = {
        {"/home/me/charts/pic.png", "pic.png"},
        {"pic.jpg", "pic.jpg"},
        {"/home/me/a\x01"
         "b\xC2\x85"
         "c\x7F.png",
         "abc.png"},  // U+0001, U+0085 and U+007F dropped
        {"/tmp/" + std::string(130, 'x'), std::string(120, 'x')},
        {"/tmp/" + std::string(5, '\x02') + std::string(125, 'y'), std::string(120, 'y')},
        {"/tmp/\xFF\xFE.png", "Image"},
        {"/", "Image"},
        {"", "Image"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(chart_image_name(c.path), c.name) << c.path;
}

TEST(ChartImagePick, ALargerFileAndWhatIsNoFileAreRefused) {
    test::TempDir dir;
    {
        // The stream closes with this scope, so the bytes are on disk before the read. They are no
        // picture either, so the size error shows that size is judged before content.
        std::ofstream big(dir / "big.png", std::ios::binary);
        big << std::string(kChartImageMaxBytes + 500, 'z');
    }
    const auto read = read_chart_image_file((dir / "big.png").string());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), kImageTooLargeFile);

    // A pipe without a writer blocks a plain open for reading, so a reader that merely opened the
    // path would hang the test here.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    for (const std::filesystem::path& p : {dir / "missing.png", dir.path(), dir / "pipe"}) {
        const auto refused = read_chart_image_file(p.string());
        ASSERT_FALSE(refused) << p;
        EXPECT_EQ(refused.error(), kImageUnreadable);
    }
}

struct LoaderCase {
    // Three states: an error when no chooser could answer, a value holding no path when the dialog
    // was closed, and a value holding a path.
    DialogOutcome chosen;
    std::string message;  // empty: no message
    bool picture;
};

// Runs the loader's thread body on the calling thread, so whatever it sends is in the channel when
// it returns and try_recv needs no waiting.
PickResult run_loader(const DialogOutcome& chosen) {
    auto [tx, rx] = base::make_channel<PickResult>();
    // The sender is moved in and dies with the call; that is what lets the receiver report a
    // disconnect below.
    chart_image_loader_thread(
        std::move(tx), [chosen] { return chosen; }, &count_pick_repaint);
    std::optional<PickResult> got = rx.try_recv();
    EXPECT_TRUE(got);
    EXPECT_TRUE(rx.disconnected());  // exactly one message
    return got ? std::move(*got) : PickResult{};
}

TEST(ChartImagePick, TheLoaderSendsExactlyOneResultAndAsksForARepaint) {
    // The file cases fail at successive stages: opening, format, pixel count, decoding.
    // gif_named.png is refused in spite of its .png ending. An empty message with picture false
    // stands for a closed dialog.
    const LoaderCase cases[] = {
        {std::optional<std::string>(), "", false},
        {std::unexpected(std::string(kNoFileChooser)), std::string(kNoFileChooser), false},
        {std::optional<std::string>(pick_fixture("missing.png").string()), std::string(kImageUnreadable), false},
        {std::optional<std::string>(pick_fixture("gif_named.png").string()), std::string(kImageWrongFormat), false},
        {std::optional<std::string>(pick_fixture("wide.png").string()), std::string(kImageTooManyPixels), false},
        {std::optional<std::string>(pick_fixture("truncated.jpg").string()), std::string(kImageUndecodable), false},
        {std::optional<std::string>(pick_fixture("rgba8.png").string()), "", true},
    };
    for (const LoaderCase& c : cases) {
        // The counter carries over from earlier runs, so the check is for a rise of one, which
        // failures and a closed dialog must cause too.
        const int before = pick_test_repaints;
        const PickResult got = run_loader(c.chosen);
        EXPECT_EQ(pick_test_repaints, before + 1);
        if (!c.message.empty()) {
            ASSERT_TRUE(std::holds_alternative<std::string>(got));
            EXPECT_EQ(std::get<std::string>(got), c.message);
        } else if (!c.picture) {
            EXPECT_TRUE(std::holds_alternative<PickNothingChosen>(got));
        } else {
            const auto* image = std::get_if<std::shared_ptr<const ImageData>>(&got);
            ASSERT_TRUE(image && *image);
            EXPECT_EQ((*image)->name, "rgba8.png");
            const std::string bytes = test::read_all(pick_fixture("rgba8.png"));
            // Padded base64 takes 4 characters for each started group of 3 bytes: 10 bytes make
            // (10 + 2) / 3 = 4 groups, so 16 characters.
            EXPECT_EQ((*image)->encoded.size(), 4 * ((bytes.size() + 2) / 3));
            EXPECT_EQ(base::decode_base64((*image)->encoded), bytes);
            // The guard has to outlive the pointer taken from it, since the picture lies inside
            // the locked state.
            auto state = (*image)->cell->state.lock();
            const auto* picture = std::get_if<DecodedPicture>(&*state);
            ASSERT_TRUE(picture);  // decoded already: the first paint only uploads
            EXPECT_EQ(picture->width, 3u);
        }
    }
}

TEST(ChartImagePick, APickRunsOnItsOwnThreadAndReturnsAtOnce) {
    // Captured by reference by the chooser on the other thread. It stays valid because the test
    // blocks in recv until the chooser has returned.
    std::atomic<bool> release{false};
    // Were the chooser run on the calling thread, this call would not come back, as release is set
    // only further down.
    ImagePick pick = pick_chart_image(
        {1, 2, 3},
        [&release] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return DialogOutcome(std::optional<std::string>());
        },
        nullptr);
    EXPECT_EQ(pick.target, (PickTarget{1, 2, 3}));
    EXPECT_FALSE(pick.results.try_recv());  // the dialog is still open
    release = true;
    const std::optional<PickResult> got = pick.results.recv();
    ASSERT_TRUE(got);
    EXPECT_TRUE(std::holds_alternative<PickNothingChosen>(*got));
}

TEST(ChartImagePick, TheDialogIsTheDesktopsOwnStartedWithAnArgumentVector) {
    const OpenFileDialog d = chart_image_dialog();
    EXPECT_EQ(d.title, "Choose chart image");
    EXPECT_EQ(d.filter_name, "PNG and JPEG images");
    // Each option is one element of the vector, so the spaces and the bar in it need no quoting.
    EXPECT_EQ(zenity_open_args(d),
              (std::vector<std::string>{"--file-selection", "--title=Choose chart image",
                                        "--file-filter=PNG and JPEG images | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG"}));
}

// A stand-in for the desktop's chooser on PATH: prints what it is told to and
// keeps its arguments, one a line.
struct FakeChooserPath {
    // Must stay declared before search_path, whose initializer reads it; in the reverse order of
    // destruction the PATH override also ends before the directory goes.
    test::TempDir dir;
    ::orv::test::EnvScope search_path{"PATH", dir.path().string()};
    // The directory is the whole PATH, so the script gets by with the shell's own built-ins. The
    // text to print sits in single quotes: $(x) stays literal, and prints must not contain a
    // single quote itself.
    void install(const char* name, const std::string& prints, int exit_code) {
        const auto path = dir / name;
        std::ofstream script(path);
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir / "args").string()
               << "'\nprintf '%s' '" << prints << "'\nexit " << exit_code << "\n";
        // Closed before it is run, because the text must be flushed and Linux refuses to execute a
        // file still open for writing.
        script.close();
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
};

TEST(ChartImagePick, TheChooserAnswersThroughItsOutputAndExitStatus) {
    {
        FakeChooserPath fake;
        fake.install("zenity", "/home/me/a b; $(x).png\n", 0);
        const DialogOutcome chosen = run_open_file_dialog(chart_image_dialog());
        ASSERT_TRUE(chosen && *chosen);
        EXPECT_EQ(**chosen, "/home/me/a b; $(x).png");  // one argument, never a shell's word
        EXPECT_EQ(test::read_all(fake.dir / "args"),
                  "--file-selection\n--title=Choose chart image\n"
                  "--file-filter=PNG and JPEG images | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG\n");
    }
    {
        // Exit status 1 without output means the user closed the dialog: a value with no path, not
        // an error. Status 5 further down is a failure.
        FakeChooserPath fake;
        fake.install("zenity", "", 1);
        const DialogOutcome closed = run_open_file_dialog(chart_image_dialog());
        ASSERT_TRUE(closed);
        EXPECT_FALSE(*closed);
    }
    {
        FakeChooserPath fake;
        fake.install("kdialog", "/tmp/p.jpg\n", 0);  // no zenity: KDE's own
        const DialogOutcome chosen = run_open_file_dialog(chart_image_dialog());
        ASSERT_TRUE(chosen && *chosen);
        EXPECT_EQ(**chosen, "/tmp/p.jpg");
    }
    {
        FakeChooserPath fake;
        fake.install("zenity", "", 5);
        const DialogOutcome failed = run_open_file_dialog(chart_image_dialog());
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), kFileChooserFailed);
    }
    {
        FakeChooserPath fake;  // neither program
        const DialogOutcome none = run_open_file_dialog(chart_image_dialog());
        ASSERT_FALSE(none);
        EXPECT_EQ(none.error(), kNoFileChooser);
    }
}

// --- taking the result into the chart

Chart chart_with_image_drawing() {
    Chart chart;
    // Identity 41, revision 9 and drawing 5 are what the picks below name as their target.
    chart.identity = 41;
    chart.drawings_revision = 9;
    Drawing image;
    image.id = 5;
    image.tool = DrawTool::Image;
    image.pts = {{1000, 10.0}, {2000, 20.0}};
    Drawing line;
    line.id = 6;
    line.tool = DrawTool::TrendLine;
    // The image drawing comes first; the tests erase it through begin() and look for the picture
    // at index 0.
    chart.drawings = {image, line};
    return chart;
}

std::shared_ptr<const ImageData> picked_picture() {
    return make_decoded_image("new.png", "AAAA", DecodedPicture{1, 1, {0, 0, 0, 0}});
}

struct ApplyCase {
    const char* what;
    std::function<void(Chart&)> change;  // what happened while the dialog was open
    std::uint64_t drawing_id;
    bool applied;
};

TEST(ChartImagePick, APictureIsTakenOnlyIntoTheUnchangedChartsImageDrawing) {
    // Each refused case breaks one condition alone. Erasing the drawing leaves the revision at 9,
    // for example, so it is the lookup of drawing 5 that fails.
    const ApplyCase cases[] = {
        {"unchanged", [](Chart&) {}, 5, true},
        {"edited meanwhile", [](Chart& c) { ++c.drawings_revision; }, 5, false},
        {"another chart", [](Chart& c) { c.identity = 42; }, 5, false},
        {"drawing gone", [](Chart& c) { c.drawings.erase(c.drawings.begin()); }, 5, false},
        {"not an image drawing", [](Chart&) {}, 6, false},
    };
    for (const ApplyCase& c : cases) {
        Chart chart = chart_with_image_drawing();
        auto [tx, rx] = base::make_channel<PickResult>();
        std::optional<ImagePick> pick = ImagePick{std::move(rx), {41, 9, c.drawing_id}};
        c.change(chart);
        // Taken after the change, so that the change's own step of the revision is not counted as
        // the import's.
        const std::uint64_t revision = chart.drawings_revision;
        const std::size_t undo = chart.undo.size();
        NotesState notes;
        std::optional<LastDrawingEdit> last;
        // An empty channel whose sender is alive means the dialog is still open: the pick has to
        // be kept for a later frame.
        EXPECT_FALSE(receive_picked_image(pick, chart, notes, last, 10.0, {}));  // nothing yet
        EXPECT_TRUE(pick) << c.what;
        const auto picture = picked_picture();
        tx.send(picture);
        EXPECT_EQ(receive_picked_image(pick, chart, notes, last, 10.0, {}), c.applied) << c.what;
        // The pick ends with its result, whether that was taken or refused, so it can't be applied
        // twice.
        EXPECT_FALSE(pick);
        if (c.applied) {
            EXPECT_EQ(chart.drawings[0].image, picture);
            EXPECT_EQ(chart.drawings_revision, revision + 1);
            ASSERT_EQ(chart.undo.size(), undo + 1);
            EXPECT_FALSE(chart.undo.back()[0].image);  // the step before the picture
            EXPECT_TRUE(notes.popups.empty());
        } else {
            EXPECT_EQ(chart.drawings_revision, revision) << c.what;
            EXPECT_EQ(chart.undo.size(), undo);
            ASSERT_EQ(notes.popups.size(), 1u) << c.what;
            EXPECT_EQ(notes.popups[0].note.title, kImageImportCanceledTitle);
            EXPECT_EQ(notes.popups[0].note.body, kImageImportCanceledBody);
        }
    }
}

TEST(ChartImagePick, AnEditOfTheSameDrawingWithinASecondJoinsItsUndoStep) {
    struct Case {
        std::optional<LastDrawingEdit> last;
        double now;
        std::size_t undo_steps;
    };
    // An edit joins when it has the same drawing id and lies at most one second after the last:
    // 11.0 - 10.0 adds no step, 11.5 - 10.0 adds one.
    const Case cases[] = {
        {LastDrawingEdit{5, 10.0}, 11.0, 0},  // one second exactly still joins
        {LastDrawingEdit{5, 10.0}, 11.5, 1},
        {LastDrawingEdit{6, 10.0}, 10.2, 1},  // another drawing
        {std::nullopt, 10.0, 1},
    };
    for (const Case& c : cases) {
        Chart chart = chart_with_image_drawing();
        auto [tx, rx] = base::make_channel<PickResult>();
        std::optional<ImagePick> pick = ImagePick{std::move(rx), {41, 9, 5}};
        tx.send(picked_picture());
        NotesState notes;
        std::optional<LastDrawingEdit> last = c.last;
        EXPECT_TRUE(receive_picked_image(pick, chart, notes, last, c.now, {}));
        EXPECT_EQ(chart.undo.size(), c.undo_steps) << c.now;
        ASSERT_TRUE(last);
        EXPECT_EQ(last->id, 5u);
        // The time moves on even when the edit joined, so the second is counted from the latest
        // edit.
        EXPECT_EQ(last->at, c.now);
    }
}

struct NoticeCase {
    std::optional<PickResult> sent;  // none: the loader ended without a message
    std::string body;                // empty: no notice
};

TEST(ChartImagePick, FailuresBecomeNoticesAndAClosedDialogNothing) {
    const NoticeCase cases[] = {
        {PickResult{std::string(kImageTooLargeFile)}, std::string(kImageTooLargeFile)},
        {PickResult{std::string(kNoFileChooser)}, std::string(kNoFileChooser)},
        {std::nullopt, std::string(kImageLoadLost)},
        {PickResult{PickNothingChosen{}}, ""},
    };
    for (const NoticeCase& c : cases) {
        Chart chart = chart_with_image_drawing();
        std::optional<ImagePick> pick;
        {
            // The sender dies at the end of this block. A message sent before that is still
            // delivered; with none, the receiver finds a dead channel and reports the load as
            // lost.
            auto [tx, rx] = base::make_channel<PickResult>();
            pick = ImagePick{std::move(rx), {41, 9, 5}};
            if (c.sent) tx.send(*c.sent);
        }
        NotesState notes;
        std::optional<LastDrawingEdit> last;
        EXPECT_FALSE(receive_picked_image(pick, chart, notes, last, 10.0, {}));
        EXPECT_FALSE(pick);
        EXPECT_TRUE(chart.undo.empty());
        EXPECT_EQ(chart.drawings_revision, 9u);
        if (c.body.empty()) {
            EXPECT_TRUE(notes.popups.empty());
        } else {
            ASSERT_EQ(notes.popups.size(), 1u);
            EXPECT_EQ(notes.popups[0].note.title, kImageImportFailedTitle);
            EXPECT_EQ(notes.popups[0].note.body, c.body);
        }
    }
}

}  // namespace
}  // namespace orv::app
