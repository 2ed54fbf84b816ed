// An agent's answer as the transcript shows it: the text split into blocks
// (paragraphs, headings, list items, quotes, rules, fenced code, tables),
// each laid out at a width into positioned text runs and boxes, then painted.
// A finished answer is laid out once per width and kept (see MessageLayoutCache).
#pragma once

#include "app/ui/painter.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::app {

enum class BlockKind : std::uint8_t { Paragraph, Heading, Bullet, Quote, Rule, Blank, Code, Table };

struct MessageBlock {
    BlockKind kind = BlockKind::Paragraph;
    std::string text;                            // the line's text; the code of a fence; empty for a table
    std::string marker;                          // "•" or "12." of a list item; the fence's language of a code block
    int indent = 0;                              // leading white-space bytes of a list item
    std::vector<std::vector<std::string>> rows;  // a table's cells, its header row first
};

// The blocks of a message. An unclosed fence runs to the end (an answer still streaming).
std::vector<MessageBlock> split_message_blocks(std::string_view text);

// How a run is coloured when painted.
enum class RunColour : std::uint8_t { Strong, Weak, Faint, Code };

struct TextRun {
    Vec2 pos;  // top-left, relative to the layout's origin
    FontSpec font;
    RunColour colour = RunColour::Strong;
    std::string text;
    float width = 0.0f;
};

struct CodeBox {
    Rect rect;                 // the framed box
    Rect copy;                 // its copy button
    std::string code;          // what the button copies
    std::uint32_t number = 0;  // the closed fences of the answer before it
};

struct LaidMessage {
    float width = 0.0f, height = 0.0f;
    std::vector<TextRun> runs;
    std::vector<CodeBox> code;
    std::vector<Rect> table_frames;
    std::vector<std::pair<Vec2, Vec2>> rules;  // rules and table grid lines
    std::vector<Rect> quote_bars;
};

inline constexpr FontSpec kMessageFont{FontFamily::Proportional, 13.5f};
inline constexpr FontSpec kHeadingFont{FontFamily::Semibold, 14.0f};
inline constexpr FontSpec kMsgCodeFont{FontFamily::Monospace, 11.5f};

// How a text is laid out: an answer's rich text, plain lines (a user's
// message, a note) or one code box (a tool's result, a question's detail).
enum class TextForm : std::uint8_t { Rich, Plain, Code };

// Lays out the message text at `width`, measuring with `measure`.
LaidMessage lay_out_message(const Painter& measure, std::string_view text, float width);
LaidMessage lay_out_text(const Painter& measure, std::string_view text, float width, TextForm form);

// Greedy word wrapping of styled pieces into runs (pieces keep their style;
// a word longer than the width is broken between characters). Returns the height used.
struct StyledPiece {
    std::string_view text;
    FontSpec font;
    RunColour colour;
};
float wrap_pieces(const Painter& measure, const std::vector<StyledPiece>& pieces, Vec2 at, float width,
                  float line_height, std::vector<TextRun>& out);

// The pieces of a line of inline text: `code` spans and **bold** runs.
std::vector<StyledPiece> inline_pieces(std::string_view text, FontSpec font);

// Paints the layout at `origin`; runs wholly outside `visible` (when given) are left out.
void paint_message(Painter& painter, const ThemePalette& palette, const LaidMessage& laid, Vec2 origin,
                   Rgba code_colour, std::optional<Rect> visible = std::nullopt);

// The script that a word or a code span of an answer names among the known
// scripts (paths relative to the scripts folder, "/" between folders): the
// name itself, or the one script with that file name; nothing for a name
// several scripts share, or without a script's extension.
std::optional<std::string> resolve_script_link(std::string_view text, const std::vector<std::string>& known);

// The script links of one laid-out run: a code span that names a script as a
// whole, or the names among the words of the text, without the punctuation
// around them. Rectangles are relative to the layout's origin.
struct ScriptLink {
    Rect rect;
    std::string path;
};
std::vector<ScriptLink> run_script_links(const Painter& measure, const TextRun& run,
                                         const std::vector<std::string>& known);

// Where greedy wrapping stands: a long line is wrapped a slice at a time
// and each slice goes on where the one before it stopped.
struct WrapState {
    float x = 0.0f, y = 0.0f;  // y: the current line's top, from the block's origin
    bool line_empty = true;
};

// How far a layout has come. A text is laid out in steps of at most a few
// kilobytes (a line, a slice of a long line, a table), so that a huge answer
// is laid out over several frames and a growing one only from its last line.
struct LayoutProgress {
    std::size_t at = 0;      // the next byte of the text to lay out
    std::size_t blocks = 0;  // blocks begun: every one but the first has a gap above it
    float y = 0.0f;
    std::uint32_t fences = 0;
    bool done = false;
    // A line being laid out slice by slice.
    bool in_line = false;
    bool line_rich = false;  // with code spans and bold runs
    bool line_quote = false;
    Vec2 line_at{};
    float line_width = 0.0f, line_height = 0.0f, line_top = 0.0f;
    FontSpec line_font{};
    WrapState wrap{};
    // Inside a code block.
    bool in_code = false;
    float code_top = 0.0f;
    std::size_t code_from = 0, code_blanks = 0;
};

// One step of laying out `text`: lays out what comes at `pr.at` and moves on.
// Adds the bytes it worked through to `work`; true when the step read up to
// the end of the text (so it may change when the text grows).
bool lay_out_step(const Painter& measure, std::string_view text, float width, TextForm form, LayoutProgress& pr,
                  LaidMessage& out, std::size_t& work);

// The layouts of a chat's items. Each frame may lay out `kFrameBudget` bytes
// of text; what does not fit waits for the next frame (its height estimated
// meanwhile), so that no text, however long, holds up a frame. A finished
// layout is kept while its text and width stay; a growing text (a streaming
// answer) is laid out again only from the step that read its end.
class MessageLayoutCache {
public:
    static constexpr std::size_t kFrameBudget = 64 * 1024;

    // Starts a frame's budget.
    void begin_frame();
    const LaidMessage& get(const Painter& measure, std::uint64_t chat, std::size_t item, std::string_view text,
                           float width, TextForm form = TextForm::Rich);
    // Some layout waits for a later frame.
    bool pending() const { return pending_; }
    // Bytes laid out since the frame began.
    std::size_t work_this_frame() const { return spent_; }
    // Forgets the layouts of chats other than `chat`.
    void keep_only(std::uint64_t chat);
    std::size_t size() const { return entries_.size(); }
    std::size_t layouts_made() const { return made_; }

private:
    struct Mark {
        LayoutProgress pr;
        std::size_t runs = 0, code = 0, frames = 0, rules = 0, bars = 0;
        std::size_t last_run_bytes = 0;
        float last_run_width = 0.0f;
    };
    struct Entry {
        std::size_t length = 0;
        float width = 0.0f;
        LaidMessage laid;
        LayoutProgress pr;
        std::optional<Mark> end_mark;  // before the first step that read the text's end
    };
    struct Key {
        std::uint64_t chat;
        std::size_t item;
        TextForm form;
        auto operator<=>(const Key&) const = default;
    };
    std::map<Key, Entry> entries_;
    std::size_t made_ = 0;
    std::size_t spent_ = 0;
    bool pending_ = false;
};

}  // namespace orv::app
