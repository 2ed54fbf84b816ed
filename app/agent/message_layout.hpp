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
    std::string text;      // the line's text; the code of a fence; empty for a table
    std::string marker;    // "•" or "12." of a list item; the fence's language of a code block
    int indent = 0;        // leading white-space bytes of a list item
    std::vector<std::vector<std::string>> rows;  // a table's cells, its header row first
};

// The blocks of a message. An unclosed fence runs to the end (an answer still streaming).
std::vector<MessageBlock> split_message_blocks(std::string_view text);
// The cells of a table line "| a | b |"; nothing when it is not one.
std::optional<std::vector<std::string>> table_cells(std::string_view line);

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
    Rect rect;      // the framed box
    Rect copy;      // its copy button
    std::string code;   // what the button copies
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
inline constexpr FontSpec kCodeFont{FontFamily::Monospace, 11.5f};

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

void paint_message(Painter& painter, const ThemePalette& palette, const LaidMessage& laid, Vec2 origin, Rgba code_colour);

// Finished answers keep their layout for as long as their text and width stay;
// a streaming answer is laid out again only while it grows.
class MessageLayoutCache {
public:
    const LaidMessage& get(const Painter& measure, std::uint64_t chat, std::size_t item, std::string_view text, float width,
                           TextForm form = TextForm::Rich);
    // Forgets the layouts of chats other than `chat`.
    void keep_only(std::uint64_t chat);
    std::size_t size() const { return entries_.size(); }
    std::size_t layouts_made() const { return made_; }

private:
    struct Entry {
        std::size_t length = 0;
        float width = 0.0f;
        LaidMessage laid;
    };
    struct Key {
        std::uint64_t chat;
        std::size_t item;
        TextForm form;
        auto operator<=>(const Key&) const = default;
    };
    std::map<Key, Entry> entries_;
    std::size_t made_ = 0;
};

}  // namespace orv::app
