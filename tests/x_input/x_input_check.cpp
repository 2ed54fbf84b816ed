// The program as a person meets it through the window system: `orvantis
// --demo` runs under the X display it is given (the test runs it under Xvfb)
// and gets its keys and clicks from the X server (XTest), the way a keyboard
// and a mouse deliver them: a quick chord's key press comes together with the
// releases (the modifier's first, as xdotool sends them), typed text as a run
// of key presses a few milliseconds apart. The program lists the
// controls of its latest frame (ORVANTIS_ITEMS), so that the driver finds
// them by their label or key; what the program did is read from its workspace
// after the window was closed as a window manager closes it.
//
// usage: window_check x_input <orvantis> <case>
//   alert   the alert dialog: chords in the name and value fields, a value refused, Create
//   tab     the alert dialog: Tab walks its fields in reading order
//   editor  the script editor: chords, typing, the draft kept at closing
//   chart   type-to-search, a click on a bottom tab with the sidebar open, a drag on the chart
//   dom     a click on the depth of market after the pointer rested while new books came
//   restart the window opens at the size a restart handed it
//   close   the window goes at once while its last write waits for the workspace
//   close-drawing  closed while it draws frame after frame, it draws none after the close
//   keys    every dialog: the first Tab rings a control of its form, Escape cancels it
//   enter   every dialog: Enter in a field confirms it where its main button is on
//   zones   the chart's time-zone list: Enter takes the one zone a search leaves
//   index   New index by the keyboard: symbols typed each with Enter, Enter over no match
#include "core/workspace_locks.hpp"
#include "engine/alerts/alert_doc.hpp"
#include "platform/window_call.hpp"
#include "tests/tools/window_checks.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sqlite3.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Every wait ends at its event or after this long: a machine kept busy by
// other tests stays well inside it.
constexpr auto kDeadline = std::chrono::seconds(120);

int g_failures = 0;
void fail(const std::string& what) {
    std::fprintf(stderr, "x_input_check: %s\n", what.c_str());
    ++g_failures;
}

// Polls `done` until it holds or the deadline passes; false on the deadline.
bool wait_until(const std::function<bool()>& done) {
    const auto until = Clock::now() + kDeadline;
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// ---- The program -----------------------------------------------------------

class Program {
public:
    // `env`: controls of its own for this run, set after the shared ones.
    Program(const std::string& exe, const fs::path& dir, const std::string& still,
            const std::vector<std::pair<std::string, std::string>>& env = {})
        : dir_(dir) {
        ::setenv("ORVANTIS_HEADLESS", "", 1);
        ::setenv("ORVANTIS_DATA_DIR", (dir / "data").c_str(), 1);
        ::setenv("ORVANTIS_ITEMS", items_path().c_str(), 1);
        if (still.empty()) ::unsetenv("ORVANTIS_STILL");
        else ::setenv("ORVANTIS_STILL", still.c_str(), 1);
        ::unsetenv("ORVANTIS_EXIT_AFTER_FRAMES");
        ::unsetenv("ORVANTIS_SCREENSHOT");
        ::unsetenv("ORVANTIS_RENDERER");
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        std::string program = exe;
        std::vector<char*> args{program.data(), const_cast<char*>("--demo"), nullptr};
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, args.data(), environ) != 0) pid_ = 0;
        for (const auto& [name, value] : env) ::unsetenv(name.c_str());
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    fs::path items_path() const { return dir_ / "items.txt"; }
    // True when it exited with status 0 before the deadline.
    bool wait_exit() {
        int status = 0;
        const bool ended = wait_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
        if (!ended) return false;
        pid_ = 0;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    fs::path dir_;
    pid_t pid_ = 0;
};

// ---- What the program lists of its latest frame ------------------------------

struct Item {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::string label, key;
    bool active = false;
    bool focused = false;  // holds the keys, or has the keyboard's focus ring
    int cx() const { return (x0 + x1) / 2; }
    int cy() const { return (y0 + y1) / 2; }
};

struct Listing {
    std::optional<std::pair<int, int>> pointer;
    std::vector<Item> items;
};

std::string trimmed(std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

Listing read_listing(const fs::path& path) {
    Listing out;
    std::ifstream in(path);
    std::string line;
    if (std::getline(in, line) && line.rfind("pointer ", 0) == 0) {
        int x = 0, y = 0;
        if (std::sscanf(line.c_str(), "pointer %d %d", &x, &y) == 2) out.pointer = std::pair{x, y};
    }
    while (std::getline(in, line)) {
        Item it;
        std::istringstream fields(line);
        std::string box, flags;
        std::getline(fields, box, '\t');
        std::getline(fields, it.label, '\t');
        std::getline(fields, it.key, '\t');
        std::getline(fields, flags, '\t');
        if (std::sscanf(box.c_str(), "%d %d %d %d", &it.x0, &it.y0, &it.x1, &it.y1) != 4) continue;
        it.label = trimmed(it.label);
        it.active = flags == "active";
        it.focused = it.active || flags == "focus";
        out.items.push_back(std::move(it));
    }
    return out;
}

// The control whose label or key is `name`; a name ending in "*" matches keys that begin with the rest.
std::optional<Item> find_item(const Listing& l, const std::string& name) {
    const bool prefix = !name.empty() && name.back() == '*';
    const std::string stem = prefix ? name.substr(0, name.size() - 1) : name;
    for (const Item& it : l.items)
        if (prefix ? it.key.rfind(stem, 0) == 0 : (it.label == name || it.key == name)) return it;
    return std::nullopt;
}

// ---- The X server ------------------------------------------------------------

class Screen {
public:
    Screen() : d_(XOpenDisplay(nullptr)) {}
    ~Screen() {
        if (d_) XCloseDisplay(d_);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    bool ok() const {
        int event = 0, error = 0, major = 0, minor = 0;
        return d_ && XTestQueryExtension(d_, &event, &error, &major, &minor);
    }

    // The program's top-level window, once it is mapped.
    bool find_window() {
        return wait_until([&] {
            window_ = mapped_child_of_class(DefaultRootWindow(d_), "orvantis");
            return window_ != 0;
        });
    }
    // Gives the window the keyboard, as a window manager does for the window clicked.
    void focus() {
        XSetInputFocus(d_, window_, RevertToParent, CurrentTime);
        XSync(d_, False);
    }

    // Pointer and buttons, in the window's pixels.
    std::optional<std::pair<int, int>> pointer() const { return pointer_; }
    void move(int x, int y) {
        pointer_ = std::pair{x, y};
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(d_, window_, DefaultRootWindow(d_), x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(d_, DefaultScreen(d_), rx, ry, CurrentTime);
        XFlush(d_);
    }
    void button(bool down) {
        XTestFakeButtonEvent(d_, 1, down, CurrentTime);
        XFlush(d_);
    }
    void click(int x, int y) {
        move(x, y);
        button(true);
        button(false);
    }

    // The two halves of a chord as a quick typist or `xdotool key` sends it:
    // the modifiers go down, and a moment later the key is pressed and all is
    // let go in one batch, the modifiers first (as xdotool releases them).
    void press_modifiers(std::initializer_list<KeySym> modifiers) {
        apart();
        for (KeySym m : modifiers) XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, m), True, CurrentTime);
        XFlush(d_);
    }
    void tap_releasing(std::initializer_list<KeySym> modifiers, KeySym key) {
        apart();
        XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, key), True, CurrentTime);
        for (KeySym m : modifiers) XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, m), False, CurrentTime);
        XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, key), False, CurrentTime);
        XFlush(d_);
    }
    void key(KeySym key) { tap_releasing({}, key); }
    // Printable ASCII, each character a press and a release (with Shift where
    // the layout needs it). The server stamps events in milliseconds and the
    // window system drops a second press of a key stamped with the same time
    // as the first (it takes it for an input method's copy), so characters
    // go a few milliseconds apart, as no typist beats.
    void type(std::string_view text) {
        for (char c : text) {
            apart();
            strike(c);
        }
        XFlush(d_);
    }
    // A press and release of Tab and the text's first character in one batch,
    // as a quick typist's roll from one field into the next sends them; the
    // rest as `type` sends it.
    void tab_and_type(std::string_view text) {
        apart();
        XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, XK_Tab), True, CurrentTime);
        XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, XK_Tab), False, CurrentTime);
        if (!text.empty()) strike(text[0]);
        XFlush(d_);
        if (text.size() > 1) type(text.substr(1));
    }

    // Whether the program's window is still on the screen.
    bool window_shown() { return mapped_child_of_class(DefaultRootWindow(d_), "orvantis") != 0; }

    // The window's inner size in pixels.
    std::optional<std::pair<int, int>> window_size() const {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d_, window_, &a)) return std::nullopt;
        return std::pair{a.width, a.height};
    }

    // Asks the window to close, as a window manager's close button does.
    void close_window() {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window_;
        e.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(d_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d_, window_, False, NoEventMask, &e);
        XFlush(d_);
    }

private:
    // One character's press and release, with Shift where the layout needs it.
    void strike(char c) {
        const KeySym sym = c == '\n' ? XK_Return : KeySym(static_cast<unsigned char>(c));
        const KeyCode code = XKeysymToKeycode(d_, sym);
        if (code == 0) return;
        const bool shifted = XkbKeycodeToKeysym(d_, code, 0, 0) != sym;
        if (shifted) XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, XK_Shift_L), True, CurrentTime);
        XTestFakeKeyEvent(d_, code, True, CurrentTime);
        XTestFakeKeyEvent(d_, code, False, CurrentTime);
        if (shifted) XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, XK_Shift_L), False, CurrentTime);
    }
    // The next press goes a few milliseconds after the last (see `type`).
    void apart() {
        XSync(d_, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }

    Window mapped_child_of_class(Window root, const char* name) {
        Window parent = 0, *children = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (!XQueryTree(d_, root, &root, &parent, &children, &n)) return 0;
        for (unsigned i = 0; i < n && !found; ++i) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(d_, children[i], &a) || a.map_state != IsViewable) continue;
            XClassHint hint{};
            if (XGetClassHint(d_, children[i], &hint)) {
                if (hint.res_name && std::string_view(hint.res_name) == name) found = children[i];
                if (hint.res_name) XFree(hint.res_name);
                if (hint.res_class) XFree(hint.res_class);
            }
        }
        if (children) XFree(children);
        return found;
    }

    Display* d_;
    Window window_ = 0;
    std::optional<std::pair<int, int>> pointer_;  // where the driver last put it
};

// ---- One run -----------------------------------------------------------------

// The program under the driver's hands, with the listing of its controls.
class Session {
public:
    Session(const std::string& exe, const fs::path& dir, const std::string& still,
            const std::vector<std::pair<std::string, std::string>>& env = {})
        : program_(exe, dir, still, env) {}

    bool start() {
        if (!program_.started()) return fail("orvantis did not start"), false;
        if (!screen_.ok()) return fail("no X display with the XTest extension"), false;
        if (!screen_.find_window()) return fail("the window never appeared"), false;
        screen_.focus();
        return true;
    }
    Screen& screen() { return screen_; }
    Program& program() { return program_; }
    Listing listing() const { return read_listing(program_.items_path()); }

    // Waits until a control called `name` is listed (and, with `active`, holds the keys).
    std::optional<Item> wait_item(const std::string& name, bool active = false) {
        std::optional<Item> got;
        const bool seen = wait_until([&] {
            got = find_item(listing(), name);
            return got && (!active || got->active);
        });
        if (!seen) fail("no control \"" + name + "\"" + (active ? " holding the keys" : "") + " was listed");
        return seen ? got : std::nullopt;
    }
    bool wait_gone(const std::string& name) {
        const bool gone = wait_until([&] { return !find_item(listing(), name); });
        if (!gone) fail("the control \"" + name + "\" stayed");
        return gone;
    }
    // The control once it stays where it is from one frame to the next (a
    // dialog that opens may move in its first frames).
    std::optional<Item> steady_item(const std::string& name) {
        auto last = wait_item(name);
        for (int frames = 0; last && frames < 100; ++frames) {
            if (!settle()) return std::nullopt;
            const auto now = find_item(listing(), name);
            if (!now) return wait_item(name);
            if (now->x0 == last->x0 && now->y0 == last->y0 && now->x1 == last->x1 && now->y1 == last->y1) return now;
            last = now;
        }
        if (last) fail("the control \"" + name + "\" never stayed put");
        return std::nullopt;
    }
    // Clicks the control and waits for it to hold the keys.
    bool click_field(const std::string& name) {
        const auto it = steady_item(name);
        if (!it) return false;
        screen_.click(it->cx(), it->cy());
        return wait_item(name, true).has_value();
    }
    bool click(const std::string& name) {
        const auto it = steady_item(name);
        if (!it) return false;
        screen_.click(it->cx(), it->cy());
        return true;
    }
    // Everything sent so far has been taken by the program: the pointer is
    // nudged by a pixel and the listing shows the program took the move.
    bool settle() {
        const auto [x, y] = screen_.pointer().value_or(listing().pointer.value_or(std::pair{20, 20}));
        nudge_ ^= 1;
        const int nx = x + (nudge_ ? 1 : -1);
        screen_.move(nx, y);
        const bool taken = wait_until([&] {
            const Listing l = listing();
            return l.pointer && l.pointer->first == nx && l.pointer->second == y;
        });
        if (!taken) fail("the program did not take the input sent to it");
        return taken;
    }
    // Pressed at one place, moved to another in steps the program takes one
    // by one, as a hand moves, and let go there.
    bool drag(int x0, int y0, int x1, int y1) {
        screen_.move(x0, y0);
        screen_.button(true);
        for (int i = 1; i <= 6; ++i) {
            if (!settle()) return false;
            screen_.move(x0 + (x1 - x0) * i / 6, y0 + (y1 - y0) * i / 6);
        }
        if (!settle()) return false;
        screen_.button(false);
        return settle();
    }
    // A quick chord: the modifiers are down by the time the program draws its
    // next frame, and the key's press and every release arrive together after.
    bool chord(std::initializer_list<KeySym> modifiers, KeySym key) {
        screen_.press_modifiers(modifiers);
        if (!settle()) return false;
        screen_.tap_releasing(modifiers, key);
        return true;
    }
    // Closes the window and waits for a clean exit.
    bool close() {
        settle();
        screen_.close_window();
        if (!program_.wait_exit()) return fail("orvantis did not exit cleanly after its window was closed"), false;
        return true;
    }

private:
    Program program_;
    Screen screen_;
    int nudge_ = 0;
};

// ---- The workspace after the run ---------------------------------------------

std::optional<fs::path> workspace_db(const fs::path& dir) {
    // Demo mode keeps its own workspace beside the one asked for.
    std::error_code walk;
    for (auto it = fs::recursive_directory_iterator(dir, walk); !walk && it != fs::recursive_directory_iterator();
         it.increment(walk))
        if (it->path().filename() == "orvantis.db") return it->path();
    return std::nullopt;
}

std::vector<std::string> column_texts(const fs::path& dir, const char* sql) {
    std::vector<std::string> out;
    const auto path = workspace_db(dir);
    if (!path) return out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path->c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                if (const unsigned char* t = sqlite3_column_text(st, 0))
                    out.emplace_back(reinterpret_cast<const char*>(t));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

std::vector<orv::engine::Alert> stored_alerts(const fs::path& dir) {
    std::vector<orv::engine::Alert> out;
    for (const std::string& text : column_texts(dir, "SELECT json FROM alerts ORDER BY id"))
        if (auto a = orv::engine::read_alert(text)) out.push_back(std::move(*a));
    return out;
}

// ---- The cases -----------------------------------------------------------------

// The alert dialog: the name (a text field), the days it lasts (a drag value)
// and the value (a number field) are replaced through quick Ctrl+A chords; a
// value that is no number holds
// Create back; the value goes through the clipboard (Ctrl+C, Ctrl+V) and
// through undo and redo (Ctrl+Z, Ctrl+Y), and Create stores what the fields show.
void alert_case(const std::string& exe, const fs::path& dir) {
    Session s(exe, dir, "dialog:alert");
    if (!s.start()) return;
    Screen& x = s.screen();
    if (!s.click_field("alert-name")) return;
    x.type("first");
    s.chord({XK_Control_L}, XK_a);
    x.type("Dip watch");
    // A drag value types after one click.
    if (!s.click("check:alert-expires") || !s.click_field("alert-expiry-days")) return;
    s.chord({XK_Control_L}, XK_a);
    x.type("45");
    x.key(XK_Tab);  // Enter would create the alert now
    if (!s.click_field("alert-value")) return;
    // Text that is no number is refused whole, and Create waits.
    s.chord({XK_Control_L}, XK_a);
    x.type("4.1.5");
    if (!s.wait_item("Enter a number.") || !s.click("Create") || !s.settle()) return;
    if (!find_item(s.listing(), "alert-value")) return fail("Create went ahead with a value that is no number");
    if (!s.click_field("alert-value")) return;
    s.chord({XK_Control_L}, XK_a);
    x.type("199.35");
    s.chord({XK_Control_L}, XK_a);
    s.chord({XK_Control_L}, XK_c);
    x.type("7");
    s.chord({XK_Control_L}, XK_z);  // back to 199.35
    s.chord({XK_Control_L}, XK_y);  // 7 again
    s.chord({XK_Control_L}, XK_a);
    s.chord({XK_Control_L}, XK_v);  // 199.35 from the clipboard
    if (!s.settle() || !s.click("Create")) return;
    if (!s.wait_gone("alert-value")) {
        if (find_item(s.listing(), "Enter a number."))
            fail(
                "the value field still holds text that is no number: a Ctrl+A selected nothing and the typing went "
                "after the old text");
        return;
    }
    if (!s.close()) return;
    const auto alerts = stored_alerts(dir);
    if (alerts.size() != 1) return fail("Create stored " + std::to_string(alerts.size()) + " alerts, not one");
    const auto* price = std::get_if<orv::engine::condition::Price>(&alerts[0].condition);
    if (!price) return fail("the stored alert is not a price alert");
    if (price->value != 199.35) fail("the alert's value is " + std::to_string(price->value) + ", not 199.35");
    if (alerts[0].name != "Dip watch") fail("the alert's name is \"" + alerts[0].name + "\", not \"Dip watch\"");
    const auto now_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const long long days = alerts[0].expires ? (*alerts[0].expires - now_ms + 43'200'000) / 86'400'000 : -1;
    if (days != 45) fail("the alert expires in " + std::to_string(days) + " days, not 45");
}

// The alert dialog through the keyboard alone: Tab presses from the X
// server's keyboard move the focus through the form's fields in reading order.
void tab_case(const std::string& exe, const fs::path& dir) {
    Session s(exe, dir, "dialog:alert");
    if (!s.start()) return;
    if (!s.steady_item("alert-value")) return;
    std::vector<Item> walk;
    auto same = [](const Item& a, const Item& b) { return a.key == b.key && a.label == b.label; };
    for (int i = 0; i < 40; ++i) {
        const std::optional<Item> before = walk.empty() ? std::nullopt : std::optional(walk.back());
        s.screen().key(XK_Tab);
        // The focus has moved once the listing shows another control holding it.
        std::optional<Item> now;
        const bool moved = wait_until([&] {
            const Listing l = s.listing();
            const auto it = std::find_if(l.items.begin(), l.items.end(), [](const Item& x) { return x.focused; });
            if (it == l.items.end() || (before && same(*it, *before))) return false;
            now = *it;
            return true;
        });
        if (!moved) return fail("a Tab press moved the focus to no other control");
        if (!walk.empty() && same(*now, walk.front())) break;
        walk.push_back(*now);
    }
    auto place = [&](std::string_view key) {
        for (std::size_t i = 0; i < walk.size(); ++i)
            if (walk[i].key == key || walk[i].key == "##" + std::string(key) || walk[i].label == key) return int(i);
        return -1;
    };
    std::string seen;
    for (const Item& it : walk) seen += " [" + it.key + "|" + it.label + "]";
    const char* order[] = {"alert-watch", "alert-op", "alert-value", "alert-freq", "alert-name", "Cancel", "Create"};
    for (std::size_t i = 0; i < std::size(order); ++i) {
        if (place(order[i]) < 0) {
            fail(std::string("Tab never reached ") + order[i] + "; it walked" + seen);
            continue;
        }
        if (i > 0 && place(order[i - 1]) >= 0 && place(order[i - 1]) > place(order[i]))
            fail(std::string("Tab reached ") + order[i] + " before " + order[i - 1] + "; it walked" + seen);
    }
    s.close();
}

// Tab from the Expires check box (the control before the name) and the name
// typed in the same instant: the name keeps its first letters.
void tab_typing_case(const std::string& exe, const fs::path& dir) {
    Session s(exe, dir, "dialog:alert");
    if (!s.start()) return;
    if (!s.steady_item("alert-value") || !s.click_field("alert-value")) return;
    // One Tab to the repeat drop-down, one more to Expires, each seen to land.
    for (const char* next : {"alert-freq", "alert-expires"}) {
        s.screen().key(XK_Tab);
        const bool landed = wait_until([&] {
            const Listing l = s.listing();
            return std::any_of(l.items.begin(), l.items.end(),
                               [&](const Item& x) { return x.focused && x.key.find(next) != std::string::npos; });
        });
        if (!landed) return fail(std::string("Tab did not reach ") + next);
    }
    s.screen().tab_and_type("Bottom cross");
    if (!s.settle() || !s.click("Create") || !s.wait_gone("alert-value") || !s.close()) return;
    const auto alerts = stored_alerts(dir);
    if (alerts.size() != 1) return fail("Create stored " + std::to_string(alerts.size()) + " alerts, not one");
    if (alerts[0].name != "Bottom cross")
        fail("the alert's name is \"" + alerts[0].name + "\", not \"Bottom cross\": typing sent with Tab was lost");
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<fs::path> file_named(const fs::path& dir, const char* name) {
    std::error_code walk;
    for (auto it = fs::recursive_directory_iterator(dir, walk); !walk && it != fs::recursive_directory_iterator();
         it.increment(walk))
        if (it->path().filename() == name) return it->path();
    return std::nullopt;
}

// The chart with the watchlist open beside it: typing on the chart opens the
// symbol search, Enter takes the first match; Alt+T and a drag draw a trend
// line; a click on a bottom tab opens it although the sidebar is open.
void chart_case(const std::string& exe, const fs::path& dir) {
    Session s(exe, dir, "widget:watch");
    if (!s.start()) return;
    Screen& x = s.screen();
    const auto plot = s.wait_item("chart-plot#*");
    if (!plot) return;
    // Well inside the plot, clear of the legend at its top and the price labels at its right.
    const int cx = plot->x0 + (plot->x1 - plot->x0) * 2 / 5, cy = plot->y0 + (plot->y1 - plot->y0) * 3 / 5;
    x.move(cx, cy);
    if (!s.settle()) return;
    x.type("ETH");
    if (!s.wait_item("symbol-query")) return;
    if (!s.settle()) return;
    x.key(XK_Return);
    if (!s.wait_gone("symbol-query")) return;
    s.chord({XK_Alt_L}, XK_t);
    if (!s.settle()) return;
    if (!s.drag(cx - 120, cy + 40, cx + 80, cy - 60)) return;
    if (!s.click("Screener") || !s.wait_item("Run") || !s.close()) return;

    // The layout keeps the chart's symbol.
    std::string symbol;
    constexpr std::string_view kSymbolAt = "\"symbol\":{\"id\":\"";
    for (const std::string& doc : column_texts(dir, "SELECT json FROM layouts"))
        if (const auto at = doc.find(kSymbolAt); at != std::string::npos) {
            const std::size_t from = at + kSymbolAt.size();
            symbol = doc.substr(from, doc.find('"', from) - from);
        }
    if (symbol.find("ETH") == std::string::npos)
        fail("the symbol search did not put an ETH symbol on the chart, but \"" + symbol + "\"");
    const auto store = file_named(dir, "orvantis-window.json");
    const std::string window_text = store ? file_text(*store) : std::string();
    if (window_text.find("tab:Some(Screener)") == std::string::npos) fail("the Screener tab was not the one kept open");
    if (window_text.find("widget:Some(Watchlist)") == std::string::npos)
        fail("the watchlist did not stay open beside it");
    // A trend line whose two ends lie apart, in time and in price.
    bool trend = false;
    for (const std::string& doc : column_texts(dir, "SELECT json FROM drawings")) {
        const auto at = doc.find("\"tool\":\"TrendLine\",\"pts\":[");
        if (at == std::string::npos) continue;
        long long t0 = 0, t1 = 0;
        double p0 = 0, p1 = 0;
        if (std::sscanf(doc.c_str() + at,
                        "\"tool\":\"TrendLine\",\"pts\":[{\"t\":%lld,\"p\":%lf},{\"t\":%lld,\"p\":%lf}", &t0, &p0, &t1,
                        &p1) == 4)
            trend = trend || (t0 != t1 && p0 != p1);
    }
    if (!trend) fail("the drag drew no trend line from where it began to where it ended");
}

// The script editor, a widget of its own that reads the keys itself: a new
// script, its text replaced after a quick Ctrl+A, copied and pasted twice
// after End, two undos and a redo; the text is kept as a draft at closing.
void editor_case(const std::string& exe, const fs::path& dir) {
    Session s(exe, dir, "tab:script");
    if (!s.start()) return;
    Screen& x = s.screen();
    if (!s.click("explorer-new")) return;
    if (!s.click("new-.pine")) return;
    // The new script's name is offered for renaming: Enter keeps it.
    if (!s.settle()) return;
    x.key(XK_Return);
    const auto code = s.wait_item("code\x1f*");
    if (!code) return;
    x.click(code->x0 + 60, code->y0 + 30);
    if (!s.settle()) return;
    s.chord({XK_Control_L}, XK_a);
    x.type("a=1");
    s.chord({XK_Control_L}, XK_a);
    s.chord({XK_Control_L}, XK_c);
    x.key(XK_End);
    s.chord({XK_Control_L}, XK_v);  // a=1a=1
    s.chord({XK_Control_L}, XK_v);  // a=1a=1a=1
    s.chord({XK_Control_L}, XK_z);  // a=1a=1
    s.chord({XK_Control_L}, XK_z);  // a=1
    s.chord({XK_Control_L}, XK_y);  // a=1a=1
    if (!s.close()) return;
    const auto drafts = column_texts(dir, "SELECT value FROM settings WHERE key = 'editor_drafts'");
    if (drafts.empty()) return fail("no draft of the new script was kept");
    if (drafts[0].find("\"a=1a=1\"") == std::string::npos)
        fail("the script's text is not \"a=1a=1\": " + drafts[0].substr(0, 400));
}

// The depth of market: the pointer rests on a Buy cell while new books
// arrive (the widget asks for one every second) and then clicks; the paper
// order is placed at the price the cell read when the pointer came to rest.
void dom_case(const std::string& exe, const fs::path& dir) {
    Session s(exe, dir, "widget:dep");
    if (!s.start()) return;
    Screen& x = s.screen();
    const auto cell = s.steady_item("dom-buy#3");
    if (!cell) return;
    x.move(cell->cx(), cell->cy());
    if (!s.settle()) return;
    const auto aimed = find_item(s.listing(), "dom-buy#3");
    if (!aimed || aimed->label.rfind("Buy ", 0) != 0) return fail("the Buy cell does not say what it places");
    const std::string price = aimed->label.substr(aimed->label.rfind(' ') + 1);
    // Two and a half seconds at rest: two new books at least, none of them taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    x.button(true);
    x.button(false);
    if (!s.settle()) return;
    const auto still = find_item(s.listing(), "dom-buy#3");
    if (!still || still->label != aimed->label)
        fail("the ladder moved under the resting pointer: \"" + aimed->label + "\" became \"" +
             (still ? still->label : std::string("nothing")) + "\"");
    if (!s.close()) return;
    const auto accounts = column_texts(dir, "SELECT value FROM settings WHERE key = 'paper_accounts'");
    if (accounts.empty()) return fail("no paper order was stored");
    // The order's price, as {"Limit":p} or {"Stop":p}.
    const auto kind = accounts[0].find("\"kind\":{\"");
    const auto colon = kind == std::string::npos ? kind : accounts[0].find(':', kind + 8);
    const double placed = colon == std::string::npos ? 0.0 : std::strtod(accounts[0].c_str() + colon + 1, nullptr);
    if (!(std::abs(placed - std::strtod(price.c_str(), nullptr)) < 1e-6))
        fail("the order was not placed at " + price + ": " + accounts[0].substr(0, 400));
}

// Closing: the window goes at once, whatever its last steps wait for. The
// workspace is held by the test (a write lock, as another connection's long
// transaction holds it) from before the script editor's text is typed until
// the window has gone, so the draft kept at closing can only be written
// after that: it is stored once the lock is let go, which it would not be
// had the window waited for the write (the write gives up under the lock
// first). The times from the close to the window's going and to the
// process's end are printed.
void close_case(const std::string& exe, const fs::path& dir) {
    Session s(exe, dir, "tab:script");
    if (!s.start()) return;
    Screen& x = s.screen();
    if (!s.click("explorer-new") || !s.click("new-.pine") || !s.settle()) return;
    x.key(XK_Return);
    const auto code = s.wait_item("code\x1f*");
    if (!code) return;
    const auto db_path = workspace_db(dir);
    if (!db_path) return fail("no workspace database was found");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(db_path->c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return fail("the workspace could not be held");
    }
    x.click(code->x0 + 60, code->y0 + 30);
    if (!s.settle()) return;
    s.chord({XK_Control_L}, XK_a);
    x.type("held=1");
    if (!s.settle()) return;
    const auto asked = Clock::now();
    x.close_window();
    const bool gone = wait_until([&] { return !x.window_shown(); });
    const auto gone_at = Clock::now();
    // The process is still at its last steps, held by the lock.
    int status = 0;
    const bool ended_before = ::waitpid(s.program().pid(), &status, WNOHANG) == s.program().pid();
    // A start made now must not be sent to the window that has gone: no one
    // answers, so it waits for the lock and opens a window of its own.
    // Called where a second start calls: the socket the window recorded, else where it would be.
    const auto folder = db_path->parent_path();
    auto socket = orv::platform::recorded_window_call(folder / orv::core::kAppLockName, folder);
    if (!socket) {
        auto computed =
            orv::platform::window_call_socket(folder, orv::platform::WindowCallPlace::of_this_process(), false);
        if (computed) socket = std::move(computed->path);
    }
    const bool answered =
        gone && !ended_before && socket &&
        orv::platform::call_window(*socket, std::chrono::seconds(5)) == orv::platform::WindowCall::Answered;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (!gone) return fail("the window stayed after it was closed");
    if (ended_before) return fail("the process ended before the window had gone");
    if (answered) return fail("the closed window still took a second start's call");
    if (!s.program().wait_exit()) return fail("orvantis did not exit cleanly after its window was closed");
    const auto ended_at = Clock::now();
    auto ms = [&](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t - asked).count();
    };
    std::printf("x_input_check close: the window went %lld ms after the close, the process ended %lld ms after it\n",
                (long long)ms(gone_at), (long long)ms(ended_at));
    const auto drafts = column_texts(dir, "SELECT value FROM settings WHERE key = 'editor_drafts'");
    if (drafts.empty() || drafts[0].find("held=1") == std::string::npos)
        fail(
            "the draft kept at closing was not written once the workspace was let go: the window waited for the "
            "write");
}

// Closed while it draws frame after frame (as it does while charts load or
// an animation runs), the window ends its loop where it takes the close: no
// frame is drawn after that, so the window goes without waiting out one more
// frame, which on a busy machine under a software renderer can take a good
// part of a second. The program logs its frames and the close it took
// (ORVANTIS_FRAME_LOG); frames follow each other without waiting for input
// while ORVANTIS_EXIT_AFTER_FRAMES is set.
void close_drawing_case(const std::string& exe, const fs::path& dir) {
    const fs::path log = dir / "frames.log";
    Session s(exe, dir, "grid:four", {{"ORVANTIS_FRAME_LOG", log.string()}, {"ORVANTIS_EXIT_AFTER_FRAMES", "1000000"}});
    if (!s.start()) return;
    auto lines = [&] {
        std::vector<std::string> out;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    };
    if (!wait_until([&] { return lines().size() >= 20; })) return fail("the window did not draw frame after frame");
    s.screen().close_window();
    if (!s.program().wait_exit()) return fail("orvantis did not exit cleanly after its window was closed");
    const std::vector<std::string> drawn = lines();
    const auto close = std::ranges::find_if(drawn, [](const std::string& l) { return l.ends_with(" close"); });
    if (close == drawn.end()) return fail("the frame log does not say where the loop took the close");
    if (close + 1 != drawn.end()) return fail("a frame was drawn after the window's close was taken: " + *(close + 1));
    std::printf("x_input_check close-drawing: %zu frames, none after the close\n", drawn.size() - 1);
}

// ---- Dialogs through the keyboard --------------------------------------------

// A dialog as a still scene opens it: a control only it has, and a field of
// its form to type into with what to type.
struct KeyDialog {
    const char* scene;
    const char* only;   // a control only the open dialog has
    const char* field;  // a text or number field of its form; null: none
    const char* typed;
    bool enter_confirms;  // its main button is on once the field holds `typed`
};

constexpr KeyDialog kKeyDialogs[] = {
    {"dialog:alert", "alert-value", "alert-value", "12345", true},
    {"save-template", "template-name", "template-name", "Keys", true},
    {"paper-account", "paper-name", "paper-name", "Keys", true},
    {"add:macd,study:macd", "study-tab-0", "int", "13", true},
    {"strategy", "check:fill-on-close", "Initial capital", "5000", true},
    {"date", "replay-date", nullptr, nullptr, false},
    {"interval", "interval-text", "interval-text", "2h", true},
    // Create stays off until the index has a member: Enter leaves it open.
    {"index-edit", "index-name", "index-name", "KEYS", false},
    {"chart-settings", "chart-page#0", nullptr, nullptr, false},
    {"providers", "check:My plan includes SIP", nullptr, nullptr, false},
    {"dialog:symbol", "symbol-query", nullptr, nullptr, false},
    {"indicators", "picker-category#0", nullptr, nullptr, false},
};

// The control holding the keys or ringed for them, if any.
std::optional<Item> focused_item(const Listing& l) {
    for (const Item& it : l.items)
        if (it.focused) return it;
    return std::nullopt;
}

// Tab from the keyboard rings a control of the form from its first press
// (never the close button, which Escape stands for), and Escape closes the
// dialog without doing what it was for.
void keys_case(const std::string& exe, const fs::path& dir) {
    for (const KeyDialog& d : kKeyDialogs) {
        const fs::path run = dir / (std::string("run-") + std::to_string(&d - kKeyDialogs));
        Session s(exe, run, d.scene);
        if (!s.start()) return;
        if (!s.steady_item(d.only) || !s.settle()) return;
        // A dialog whose one field takes the keys as it opens keeps them there.
        const auto before = focused_item(s.listing());
        s.screen().key(XK_Tab);
        std::optional<Item> ringed;
        const bool moved = wait_until([&] {
            ringed = focused_item(s.listing());
            return ringed &&
                   (!before || ringed->key != before->key || ringed->label != before->label || before->active);
        });
        if (moved)
            std::printf("x_input_check keys: %s: the first Tab rings [%s|%s]\n", d.scene, ringed->key.c_str(),
                        ringed->label.c_str());
        if (!moved) fail(std::string(d.scene) + ": the first Tab press put the keyboard's ring on no control");
        else if (ringed->key.ends_with("Close (Esc)"))  // its key is its glyph and its tooltip
            fail(std::string(d.scene) + ": the first Tab press went to the close button, not to the form");
        if (!s.settle()) return;
        s.screen().key(XK_Escape);
        if (!s.wait_gone(d.only)) {
            fail(std::string(d.scene) + ": Escape did not close the dialog");
            continue;
        }
        if (!s.close()) return;
        if (std::string_view(d.scene) == "dialog:alert" && !stored_alerts(run).empty())
            fail("Escape in the alert dialog stored an alert");
    }
}

// Enter in a field of the form does what the main button does while it is
// on: the dialog closes having done it (an alert stored, a paper account
// made); where the button is off, the dialog stays.
void enter_case(const std::string& exe, const fs::path& dir) {
    for (const KeyDialog& d : kKeyDialogs) {
        if (!d.field) continue;
        const fs::path run = dir / (std::string("run-") + std::to_string(&d - kKeyDialogs));
        Session s(exe, run, d.scene);
        if (!s.start()) return;
        Screen& x = s.screen();
        if (!s.steady_item(d.only)) return;
        if (!s.click_field(d.field)) return;
        s.chord({XK_Control_L}, XK_a);
        x.type(d.typed);
        if (!s.settle()) return;
        x.key(XK_Return);
        if (d.enter_confirms) {
            if (!s.wait_gone(d.only)) {
                fail(std::string(d.scene) + ": Enter in its field did not confirm the dialog");
                continue;
            }
        } else {
            for (int i = 0; i < 10; ++i)
                if (!s.settle()) return;
            if (!find_item(s.listing(), d.only))
                fail(std::string(d.scene) + ": Enter confirmed the dialog while its main button was off");
        }
        if (!s.close()) return;
        const std::string_view scene = d.scene;
        if (scene == "dialog:alert") {
            const auto alerts = stored_alerts(run);
            const auto* price =
                alerts.size() == 1 ? std::get_if<orv::engine::condition::Price>(&alerts[0].condition) : nullptr;
            if (!price || price->value != 12345) fail("Enter in the alert dialog did not store the alert it showed");
        } else if (scene == "paper-account") {
            const auto accounts = column_texts(run, "SELECT value FROM settings WHERE key = 'paper_accounts'");
            if (accounts.empty() || accounts[0].find("\"Keys\"") == std::string::npos)
                fail("Enter in the new paper account dialog made no account called Keys");
        } else if (scene == "save-template") {
            if (column_texts(run, "SELECT name FROM templates WHERE name = 'Keys'").empty())
                fail("Enter in the template dialog saved no template called Keys");
        }
    }
}

// Shift F is full screen, as Settings › Keyboard shortcuts says: the window
// fills the screen and back, and the "F" it types opens no symbol search.
// In New index, Tab from the name goes to the symbol search, and Enter there
// adds the result typed for, not a whole watchlist. In the study dialog the
// first Tab lands on a field of the form, not on a page tab.
void shortcuts_case(const std::string& exe, const fs::path& dir) {
    {
        ::setenv("ORVANTIS_RESTART_SIZE", "1200x760", 1);
        Session s(exe, dir / "fullscreen", "");
        ::unsetenv("ORVANTIS_RESTART_SIZE");
        if (!s.start()) return;
        if (!s.wait_item("chart-plot#*") || !s.settle()) return;
        auto size_is = [&](int w, int h) {
            return wait_until([&] {
                const auto size = s.screen().window_size();
                return size && size->first == w && size->second == h;
            });
        };
        if (!size_is(1200, 760)) return fail("the window did not open at 1200x760");
        if (!s.chord({XK_Shift_L}, XK_f) || !s.settle()) return;
        if (!size_is(1440, 900)) fail("Shift F did not put the window in full screen");
        for (int i = 0; i < 10; ++i)
            if (!s.settle()) return;
        if (find_item(s.listing(), "symbol-query")) fail("Shift F opened the symbol search");
        if (!s.chord({XK_Shift_L}, XK_f) || !s.settle()) return;
        if (!size_is(1200, 760)) fail("Shift F again did not bring the window back to its size");
        if (!s.close()) return;
    }
    {
        Session s(exe, dir / "index", "index-edit");
        if (!s.start()) return;
        if (!s.steady_item("index-watchlist") || !s.wait_item("index-name", true) || !s.settle()) return;
        s.screen().type("Keys");
        if (!s.settle()) return;
        s.screen().key(XK_Tab);
        std::optional<Item> ringed;
        wait_until([&] {
            ringed = focused_item(s.listing());
            return ringed && ringed->key != "index-name";
        });
        if (!ringed || ringed->key != "index-search")
            fail("Tab from the name of a new index went to [" + (ringed ? ringed->key + "|" + ringed->label : "") +
                 "], not to the symbol search");
        if (!s.click_field("index-search")) return;
        s.screen().type("AMD");
        // The search answers with its rows; Enter adds the highlighted one.
        if (!s.wait_item("row0") || !s.settle()) return;
        s.screen().key(XK_Return);
        std::size_t chips = 0;
        wait_until([&] {
            chips = 0;
            for (const Item& it : s.listing().items) chips += it.key.rfind("index-chip-x", 0) == 0 ? 1 : 0;
            return chips > 0;
        });
        if (chips != 1) fail("Enter in the symbol search of a new index added " + std::to_string(chips) + " symbols");
        if (!s.close()) return;
    }
    {
        Session s(exe, dir / "study", "add:macd,study:macd");
        if (!s.start()) return;
        if (!s.steady_item("study-tab-0") || !s.settle()) return;
        s.screen().key(XK_Tab);
        std::optional<Item> ringed;
        const bool moved = wait_until([&] {
            ringed = focused_item(s.listing());
            return ringed.has_value();
        });
        if (!moved) fail("the first Tab in the study dialog rang no control");
        else if (ringed->key.rfind("study-tab-", 0) == 0)
            fail("the first Tab in the study dialog went to the page tab [" + ringed->key + "]");
        s.close();
    }
}

// New index by the keyboard alone: its name, Tab, then three symbols each
// typed and Enter. Every Enter adds the highlighted symbol and empties the
// search for the next one; Enter over a search that matches nothing does
// nothing, and the letter typed after it stays in the search (it opens no
// search over the chart). Create stores the index with the three.
void index_case(const std::string& exe, const fs::path& dir) {
    Session s(exe, dir, "index-edit");
    if (!s.start()) return;
    Screen& x = s.screen();
    if (!s.steady_item("index-watchlist") || !s.wait_item("index-name", true) || !s.settle()) return;
    x.type("Keys");
    if (!s.settle()) return;
    x.key(XK_Tab);
    if (!s.wait_item("index-search", true)) return;
    auto chips = [&] {
        std::size_t n = 0;
        for (const Item& it : s.listing().items) n += it.key.rfind("index-chip-x", 0) == 0 ? 1 : 0;
        return n;
    };
    const char* tickers[] = {"AAPL", "MSFT", "NVDA"};
    for (std::size_t i = 0; i < std::size(tickers); ++i) {
        x.type(tickers[i]);
        // The search answers with its rows; Enter adds the highlighted one.
        if (!s.wait_item("row0") || !s.settle()) return;
        x.key(XK_Return);
        if (!wait_until([&] { return chips() == i + 1; }))
            return fail("Enter after " + std::string(tickers[i]) + " left " + std::to_string(chips()) +
                        " symbols, not " + std::to_string(i + 1));
        if (!s.wait_gone("row0")) return fail("the search kept \"" + std::string(tickers[i]) + "\" after Enter");
        if (!s.wait_item("index-search", true)) return fail("the search let the keys go after Enter");
    }
    x.type("QQQQZZ");
    for (int i = 0; i < 10; ++i)
        if (!s.settle()) return;
    x.key(XK_Return);
    for (int i = 0; i < 10; ++i)
        if (!s.settle()) return;
    if (!find_item(s.listing(), "index-search"))
        return fail("Enter over a search that matches nothing closed New index");
    x.type("X");
    for (int i = 0; i < 10; ++i)
        if (!s.settle()) return;
    if (find_item(s.listing(), "symbol-query")) fail("the letter typed after it opened the symbol search");
    if (chips() != std::size(tickers)) fail("Enter over no match changed the symbols");
    if (!s.click("Create") || !s.wait_gone("index-search") || !s.close()) return;
    const auto stored = column_texts(dir, "SELECT value FROM settings WHERE key = 'custom_indices'");
    const std::string doc = stored.empty() ? std::string() : stored[0];
    if (doc.find("\"Keys\"") == std::string::npos) return fail("no index called Keys was stored: " + doc);
    for (const char* t : tickers)
        if (doc.find(std::string(":") + t + "\"") == std::string::npos)
            fail("the stored index has no " + std::string(t));
    if (doc.find("QQQQZZ") != std::string::npos) fail("the stored index holds the search that matched nothing");
}

// The time-zone list under the chart: a search that leaves one zone, and Enter.
void zones_case(const std::string& exe, const fs::path& dir) {
    const fs::path run = dir / "zones";
    Session s(exe, run, "popup:timezone");
    if (!s.start()) return;
    if (!s.steady_item("Honolulu") || !s.settle()) return;
    s.screen().type("honol");
    if (!s.settle()) return;
    s.screen().key(XK_Return);
    if (!s.wait_gone("Honolulu") || !s.close()) return;
    bool chosen = false;
    for (const std::string& doc : column_texts(run, "SELECT json FROM layouts"))
        chosen = chosen || doc.find("Pacific/Honolulu") != std::string::npos;
    if (!chosen) fail("Enter in the time-zone list did not choose the one zone its search left");
}

// A restart hands the window's size to the new process: the window opens at
// that size, not the usual 1440 x 900.
void restart_case(const std::string& exe, const fs::path& dir) {
    ::setenv("ORVANTIS_RESTART_SIZE", "1200x760", 1);
    Session s(exe, dir, "");
    ::unsetenv("ORVANTIS_RESTART_SIZE");
    if (!s.start()) return;
    if (!s.wait_item("chart-plot#*") || !s.settle()) return;
    const auto size = s.screen().window_size();
    if (!size || size->first != 1200 || size->second != 760)
        fail("the window opened at " +
             (size ? std::to_string(size->first) + "x" + std::to_string(size->second) : std::string("no size")) +
             ", not at the 1200x760 it was handed");
    s.close();
}

}  // namespace

int orv::tools::x_input_check(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: window_check x_input <orvantis> "
                     "<alert|tab|tab-typing|editor|chart|dom|restart|close|keys|enter|zones|shortcuts|index>\n");
        return 2;
    }
    std::string tmpl = "/tmp/orvantis-xinput-XXXXXX";
    if (!::mkdtemp(tmpl.data())) return 2;
    const fs::path dir = tmpl;
    const std::string which = argv[2];
    if (which == "alert") alert_case(argv[1], dir);
    else if (which == "tab") tab_case(argv[1], dir);
    else if (which == "tab-typing") tab_typing_case(argv[1], dir);
    else if (which == "chart") chart_case(argv[1], dir);
    else if (which == "editor") editor_case(argv[1], dir);
    else if (which == "dom") dom_case(argv[1], dir);
    else if (which == "restart") restart_case(argv[1], dir);
    else if (which == "close") close_case(argv[1], dir);
    else if (which == "close-drawing") close_drawing_case(argv[1], dir);
    else if (which == "keys") keys_case(argv[1], dir);
    else if (which == "enter") enter_case(argv[1], dir);
    else if (which == "zones") zones_case(argv[1], dir);
    else if (which == "shortcuts") shortcuts_case(argv[1], dir);
    else if (which == "index") index_case(argv[1], dir);
    else {
        std::fprintf(stderr, "x_input_check: no case \"%s\"\n", which.c_str());
        return 2;
    }
    if (g_failures == 0 || !std::getenv("ORVANTIS_KEEP_RUN")) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    } else {
        std::fprintf(stderr, "x_input_check: the run is kept in %s\n", dir.c_str());
    }
    if (g_failures == 0)
        std::printf("x_input_check %s: the program did what the keys and clicks asked\n", which.c_str());
    return g_failures == 0 ? 0 : 1;
}
