/*
 * Draws one chat as a scrolling transcript, afresh for each frame. transcript_section first gives
 * each item a top and a height, folding runs of steps into groups, then derives the scroll offset
 * from the distance to the end, and last paints the items in view, the activity line and the
 * queued messages. TranscriptPainter does both the measuring and the painting of an item, and the
 * two must add up to the same height. Layouts come from a cache shared by both passes. Clicks are
 * only recorded in the actions object; the chat itself is not changed here.
 */
#include "app/agent/transcript.hpp"
#include "app/agent/attach_files.hpp"

#include "app/agent/agent_names.hpp"

#include "app/format.hpp"
#include "app/ui/item_log.hpp"
#include "app/ui/context.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/scroll_area.hpp"

#include "data/json.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace orv::app {

using nlohmann::json;

namespace {

// The space after a lone item, a whole step group or a queued message. Steps inside a group follow
// each other without it.
constexpr float kTrGap = 8.0f;
constexpr float kTrLineRow = 28.0f;
constexpr float kTrAnswerRow = 30.0f;
constexpr float kTrCardPad = 12.0f;
constexpr std::size_t kTrMaxDetailLines = 14;
constexpr FontSpec kTrSmall{FontFamily::Proportional, 12.5f};
constexpr FontSpec kTrMedium{FontFamily::Medium, 12.5f};
constexpr FontSpec kTrCardTitle{FontFamily::Semibold, 13.0f};
constexpr FontSpec kTrIconFont{FontFamily::Proportional, 14.0f};
constexpr FontSpec kTrBadgeFont{FontFamily::Monospace, 10.5f};

// Cache slots of an item beyond its main text.
constexpr std::size_t kTrResultSlot = std::size_t(1) << 40;

// Where the transcript is, counted from its end, so new items keep it there.
struct TranscriptStick {
    float from_bottom = 0.0f;
};

// Keeps the first `keep` lines and adds a count of the rest: "a\nb\nc" with `keep` 1 gives "a",
// then "… 2 more lines" on its own line. A text that fits comes back unchanged.
std::string transcript_first_lines(std::string_view text, std::size_t keep) {
    std::size_t pos = 0, lines = 0;
    while (pos < text.size() && lines < keep) {
        const auto nl = text.find('\n', pos);
        if (nl == std::string_view::npos) return std::string(text);
        pos = nl + 1;
        ++lines;
    }
    if (pos >= text.size()) return std::string(text);
    // One for the line that starts at `pos`; each newline after it adds another.
    std::size_t more = 1;
    for (std::size_t i = pos; i < text.size(); ++i) more += text[i] == '\n';
    return std::string(text.substr(0, pos)) + "… " + std::to_string(more) + " more lines";
}

// Separates the agent's items from the user's messages and files. The agent's mark goes where a
// run of agent items begins.
bool is_agent_side_item(const ChatItem& i) {
    return !std::holds_alternative<item::User>(i) && !std::holds_alternative<item::Attached>(i);
}

std::string_view ask_answer_text(AskState s) {
    switch (s) {
        case AskState::Allowed: return "Allowed";
        case AskState::Denied: return "Declined";
        case AskState::Expired: return "Not answered";
        case AskState::Waiting: break;
    }
    return "Waiting";
}

// Cuts at the last separator of either kind, so "C:\a\b.png" and "/a/b.png" both give "b.png".
std::string attached_file_name(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The pieces of one item, placed: heights first, painting only in view.
struct PlacedItem {
    // Measured from the top of the content, not of the view; the scroll offset is added when
    // painting.
    float top = 0.0f, height = 0.0f;
    bool mark = false;
    bool header = false;  // the first item of a step group draws the group's header
    bool shown = true;    // false inside a folded group
    // One past the last step of the group, as an index into the chat's items. It is set for steps
    // only.
    std::size_t group_end = 0;
    bool expanded = true;
};

constexpr float kTrGroupHeader = 30.0f;

// Measures and paints the items for one call of transcript_section; it keeps references, so it
// must not outlive the inputs. `in.chat` must be set, and `in.unfolded` too once a tool has a
// result, while `in.scripts` may be null. A change to the size of anything in a paint_item needs
// the same change in height(), or the items below overlap or leave a hole.
class TranscriptPainter {
public:
    TranscriptPainter(UiContext& ui, Painter& p, const ThemePalette& palette, const TranscriptInputs& in,
                      MessageLayoutCache& layouts, TranscriptActions& out, float width, Rect view)
        : ui_(ui),
          p_(p),
          pal_(palette),
          in_(in),
          chat_(*in.chat),
          layouts_(layouts),
          out_(out),
          w_(width),
          view_(view) {}

    // The text's width; the bubble adds 28 points of margin, which makes it at most 82% of the
    // transcript. At a width of 500 the text gets 382 and the bubble 410.
    float bubble_width() const { return std::max(0.82f * w_ - 28.0f, 60.0f); }

    // The cached layout of one text of item `i`. `slot` moves the index into a range no item index
    // reaches, so that a tool's result has an entry of its own. Measuring and painting have to
    // pass the same text, width, form and slot, or they would work from different layouts.
    const LaidMessage& laid(std::size_t i, std::string_view text, float width, TextForm form, std::size_t slot = 0) {
        return layouts_.get(p_, chat_.id, i + slot, text, width, form);
    }

    // The height of the item alone, without the gap after it, the agent's mark or a group header;
    // transcript_section adds those.
    float height(std::size_t i) {
        const ChatItem& item = chat_.items[i];
        return std::visit(
            [&](const auto& it) -> float {
                using T = std::decay_t<decltype(it)>;
                if constexpr (std::is_same_v<T, item::User>) {
                    // 20 points are the bubble's inner margins, 10 above and 10 below; the other 4
                    // are free space under it.
                    return laid(i, trimmed(it.text), bubble_width(), TextForm::Plain).height + 20.0f + 4.0f;
                } else if constexpr (std::is_same_v<T, item::Attached>) {
                    // Chips of 28 points with 6 between them: two files take 2 * 34 - 6 = 62.
                    return float(it.paths.size()) * 34.0f - 6.0f;
                } else if constexpr (std::is_same_v<T, item::Assistant>) {
                    return laid(i, it.text, w_, TextForm::Rich).height;
                } else if constexpr (std::is_same_v<T, item::Tool>) {
                    float h = kTrLineRow;
                    // A result adds height only while unfolded. It is cut to 4000 bytes, then to
                    // 40 lines, which bounds the cost of laying out a huge output; the 8 points
                    // are split above and below the text.
                    if (it.result && in_.unfolded->contains({chat_.id, i}))
                        h += 8.0f + laid(i, transcript_first_lines(it.result->substr(0, 4000), 40), w_ - 12.0f,
                                         TextForm::Code, kTrResultSlot)
                                        .height;
                    return h;
                } else if constexpr (std::is_same_v<T, item::Ask>) {
                    if (it.state != AskState::Waiting) return kTrLineRow;
                    return card_height(i, it);
                } else {
                    // Notes end up here: at least one row high, and wrapped 24 points narrower to
                    // leave room for the icon.
                    return std::max(kTrLineRow, laid(i, it.text, w_ - 24.0f, TextForm::Plain).height + 2.0f);
                }
            },
            item);
    }

    static std::string_view trimmed(std::string_view s) {
        const auto a = s.find_first_not_of(" \t\r\n");
        if (a == std::string_view::npos) return {};
        const auto b = s.find_last_not_of(" \t\r\n");
        return s.substr(a, b - a + 1);
    }

    // Adds up the same steps that the card's painting walks through with `y`. Without a detail
    // text and with two answers this is 12 + 28 + 26 + 60 + 12 = 138; a third answer with two rule
    // lines adds 30 + 32, which makes 200.
    float card_height(std::size_t i, const item::Ask& ask) {
        float h = kTrCardPad + kTrLineRow;
        if (!ask.detail.empty())
            h += 4.0f +
                 laid(i, transcript_first_lines(ask.detail, kTrMaxDetailLines), w_ - 2 * kTrCardPad, TextForm::Code)
                     .height;
        const auto rules = permission_rules_lines(ask.suggestions);
        h += 6.0f + 18.0f + 2.0f;
        const bool for_chat = offers_allow_for_chat(chat_.agent, ask.suggestions);
        h += kTrAnswerRow * (for_chat ? 3.0f : 2.0f);
        // At most six lines of rules are listed, as in the painting loop.
        if (for_chat) h += 16.0f * float(std::min<std::size_t>(rules.size(), 6));
        return h + kTrCardPad;
    }

    void paint(std::size_t i, Rect r) {
        const ChatItem& item = chat_.items[i];
        // Picks the paint_item overload by the item's type, so a new kind of item does not compile
        // until it has one.
        std::visit([&](const auto& it) { paint_item(i, it, r); }, item);
    }

    // A bubble at the right edge, as wide as its longest line. The text is drawn without
    // surrounding blanks, but a right click copies it as it was written.
    void paint_item(std::size_t i, const item::User& it, Rect r) {
        const auto& m = laid(i, trimmed(it.text), bubble_width(), TextForm::Plain);
        const Rect bubble{{r.max.x - (m_width(m) + 28.0f), r.min.y}, {r.max.x, r.min.y + m.height + 20.0f}};
        p_.rect_filled(bubble, pal_[pal_.dark ? kSubtle : kPanel], 14.0f);
        paint_message(p_, pal_, m, {bubble.min.x + 14.0f, bubble.min.y + 10.0f - 2.0f}, pal_[kStrongText]);
        const Response resp = interact(bubble, widget_id("agent-user", int(i)), Sense::Click);
        if (resp.secondary_clicked) out_.copy = it.text;
        hover_text(resp, "Right-click to copy");
    }

    // The right end of the widest run, capped at the layout's width. This is what lets a short
    // message have a narrow bubble.
    static float m_width(const LaidMessage& m) {
        float w = 0.0f;
        for (const auto& run : m.runs) w = std::max(w, run.pos.x + run_width_hint(run));
        return std::min(w, m.width);
    }
    static float run_width_hint(const TextRun& run) { return run.width; }

    void paint_item(std::size_t i, const item::Attached& it, Rect r) {
        float y = r.min.y;
        for (std::size_t k = 0; k < it.paths.size(); ++k) {
            const std::string name = attached_file_name(it.paths[k]);
            // 36 points hold the icon at the left (28) and the margin at the right (8). A long
            // name cannot push the chip beyond the transcript's width; the tooltip has the full
            // path.
            const float w = std::min(p_.text_size({FontFamily::Proportional, 12.0f}, name).x + 36.0f, w_);
            const Rect chip{{r.max.x - w, y}, {r.max.x, y + 28.0f}};
            const Response resp = interact(chip, widget_id("agent-chip", int(i * 64 + k)), Sense::Click);
            p_.rect_filled(chip, resp.hovered ? fade(pal_[kStrongText], pal_.dark ? 0.075f : 0.06f) : pal_[kRaised],
                           8.0f);
            p_.rect_stroke(chip, fade(pal_[kBorder], 0.8f), 8.0f, 1.0f);
            p_.text({chip.min.x + 8.0f, chip.min.y + 6.0f}, kTrIconFont, pal_[kWeakText],
                    icon::text(attachment_icon(it.paths[k])));
            p_.text({chip.min.x + 28.0f, chip.min.y + 6.0f}, {FontFamily::Proportional, 12.0f}, pal_[kStrongText],
                    name);
            hover_text(resp, it.paths[k]);
            if (resp.clicked) out_.reveal = it.paths[k];
            y += 34.0f;
        }
    }

    void paint_item(std::size_t i, const item::Assistant& it, Rect r) {
        const auto& m = laid(i, it.text, w_, TextForm::Rich);
        paint_message(p_, pal_, m, r.min, code_colour(chat_.agent, pal_.dark), view_);
        // Painted after the message, so the buttons lie on top of the code boxes.
        paint_copy_buttons(m, r.min, int(i));
        if (in_.scripts && !in_.scripts->empty()) paint_script_links(m, r.min, int(i));
    }

    // Script names in view are links: underlined under the pointer, opened by a click.
    void paint_script_links(const LaidMessage& m, Vec2 origin, int key) {
        int n = 0;
        for (const auto& run : m.runs) {
            const float top = run.pos.y + origin.y;
            // Runs outside the view, with 40 points to spare for their height, are passed over,
            // and so are runs without a dot, which spares them the search for script names.
            if (top > view_.max.y || top + 40.0f < view_.min.y || run.text.find('.') == std::string::npos) continue;
            for (const auto& link : run_script_links(p_, run, *in_.scripts)) {
                const Rect r = link.rect.translated(origin);
                const Response resp = interact(r, widget_id("agent-script-link", key * 4096 + n++), Sense::Click);
                if (resp.hovered) {
                    p_.line({r.min.x, r.max.y - 3.0f}, {r.max.x, r.max.y - 3.0f}, code_colour(chat_.agent, pal_.dark),
                            1.0f);
                    set_cursor(Cursor::PointingHand);
                }
                hover_text(resp, "Open " + link.path + " in the Script Editor");
                if (resp.clicked) out_.open_script = link.path;
            }
        }
    }

    // One button for each code box of a laid out text. `key` sets apart the buttons of different
    // texts, and the box number those within one text. The click copies the box's own code, not
    // the wrapped lines on screen.
    void paint_copy_buttons(const LaidMessage& m, Vec2 origin, int key) {
        for (const auto& box : m.code) {
            const Rect b = box.copy.translated(origin);
            const Response resp = interact(b, widget_id("agent-copy", key * 256 + int(box.number % 256)), Sense::Click);
            if (resp.hovered) p_.rect_filled(b, fade(pal_[kStrongText], pal_.dark ? 0.075f : 0.06f), 5.0f);
            const std::string glyph = icon::text(icon::kCopy);
            const Vec2 gs = p_.text_size({FontFamily::Proportional, 12.5f}, glyph);
            p_.text({b.center().x - gs.x * 0.5f, b.center().y - gs.y * 0.5f}, {FontFamily::Proportional, 12.5f},
                    pal_[resp.hovered ? kStrongText : kFaintText], glyph);
            hover_text(resp, "Copy");
            if (resp.clicked) out_.copy = box.code;
        }
    }

    void paint_item(std::size_t i, const item::Tool& it, Rect r) {
        const Rect row{r.min, {r.max.x, r.min.y + kTrLineRow}};
        const bool has_result = it.result.has_value();
        const bool unfolded = has_result && in_.unfolded->contains({chat_.id, i});
        // A tool that is still running takes hover only: there is no result to unfold yet.
        const Response resp = interact(row, widget_id("agent-tool", int(i)), has_result ? Sense::Click : Sense::Hover);
        const bool hot = has_result && resp.hovered;
        if (hot) {
            p_.rect_filled(row, fade(pal_[kStrongText], pal_.dark ? 0.075f : 0.06f), 7.0f);
            set_cursor(Cursor::PointingHand);
        }
        p_.text({row.min.x + 7.0f, row.min.y + 6.0f}, {FontFamily::Proportional, 13.5f},
                pal_[it.error ? kWarning : kFaintText], icon::text(tool_icon(it.tool)));
        const Vec2 right{row.max.x - 12.0f, row.center().y};
        // The right end shows one sign at a time: the spinner while there is no result, then the
        // failure sign, and otherwise a caret while the row is unfolded or under the pointer. A
        // failed row can still be unfolded.
        if (!has_result) {
            // A spinner while the tool runs.
            std::array<Vec2, 19> pts;
            const float a = float(in_.now * 6.0);
            for (std::size_t k = 0; k < pts.size(); ++k) {
                // 19 points spread over 4.4 radians give an open arc of about 250 degrees, turned
                // by the clock.
                const float t = a + float(k) * 4.4f / 18.0f;
                pts[k] = {right.x + 5.0f * std::cos(t), right.y + 5.0f * std::sin(t)};
            }
            p_.polyline(pts, pal_[kFaintText], 1.6f, false);
            // Without this the spinner would stand still until something else caused a repaint. It
            // is asked for only when the row is painted, so a tool out of view costs nothing.
            ui_.request_repaint_after(1.0 / 30.0);
        } else if (it.error) {
            p_.text({right.x - 6.0f, right.y - 8.0f}, {FontFamily::Proportional, 12.5f}, pal_[kWarning],
                    icon::text(icon::kImportFailed));
        } else if (unfolded || hot) {
            p_.text({right.x - 6.0f, right.y - 8.0f}, {FontFamily::Proportional, 12.0f}, pal_[kFaintText],
                    icon::text(unfolded ? icon::kCaretUp : icon::kCaretDown));
        }
        p_.text({row.min.x + 30.0f, row.min.y + 6.0f}, kTrSmall, pal_[hot ? kStrongText : kWeakText],
                fit(it.label, row.width() - 60.0f, kTrSmall));
        if (resp.clicked && has_result) out_.toggle_result = i;
        if (unfolded) {
            // The same cut, width and slot as in height(), so this finds the layout measured
            // there.
            const auto& m = laid(i, transcript_first_lines(it.result->substr(0, 4000), 40), w_ - 12.0f, TextForm::Code,
                                 kTrResultSlot);
            paint_message(p_, pal_, m, {r.min.x + 6.0f, row.max.y + 4.0f}, pal_[kStrongText]);
            // The added number keeps the buttons of results apart from those of assistant texts,
            // which use the plain index, and of question cards, which add 1'000'000.
            paint_copy_buttons(m, {r.min.x + 6.0f, row.max.y + 4.0f}, int(i) + 2'000'000);
        }
    }

    // The header of a step group: how many steps, failures, the latest activity.
    void paint_group_header(std::size_t first, std::size_t end, bool expanded, Rect r) {
        const Rect row{r.min, {r.max.x, r.min.y + kTrGroupHeader}};
        const Response resp = interact(row, widget_id("agent-group", int(first)), Sense::Click);
        if (resp.hovered) {
            p_.rect_filled(row, fade(pal_[kStrongText], pal_.dark ? 0.075f : 0.06f), 7.0f);
            set_cursor(Cursor::PointingHand);
        }
        // Only tools can fail or name the latest activity, while the title counts answered
        // permission requests as steps too: three tools and one answered request read "4 steps".
        std::size_t failed = 0;
        std::string latest;
        for (std::size_t k = first; k < end; ++k)
            if (const auto* t = std::get_if<item::Tool>(&chat_.items[k])) {
                failed += t->error;
                latest = t->label;
            }
        p_.text({row.min.x + 7.0f, row.min.y + 7.0f}, {FontFamily::Proportional, 14.0f}, pal_[kWeakText],
                icon::text(icon::kListBullets));
        const std::string title = std::to_string(end - first) + " steps";
        const FontSpec medium{FontFamily::Medium, 12.5f};
        p_.text({row.min.x + 30.0f, row.min.y + 7.0f}, medium, pal_[kStrongText], title);
        float x = row.min.x + 30.0f + p_.text_size(medium, title).x + 8.0f;
        if (failed) {
            const std::string warn = icon::text(icon::kImportFailed) + " " + std::to_string(failed);
            p_.text({x, row.min.y + 8.0f}, {FontFamily::Proportional, 12.0f}, pal_[kWarning], warn);
            x += p_.text_size({FontFamily::Proportional, 12.0f}, warn).x + 8.0f;
        }
        // The latest label is left out while the group is open, since the steps themselves are
        // listed below.
        if (!expanded && !latest.empty())
            p_.text({x, row.min.y + 7.0f}, kTrSmall, pal_[kFaintText], fit(latest, row.max.x - 30.0f - x, kTrSmall));
        p_.text({row.max.x - 18.0f, row.min.y + 8.0f}, {FontFamily::Proportional, 12.0f}, pal_[kFaintText],
                icon::text(expanded ? icon::kCaretUp : icon::kCaretDown));
        if (expanded)
            p_.line({row.min.x + 8.0f, row.max.y + 0.5f}, {row.max.x - 8.0f, row.max.y + 0.5f},
                    fade(pal_[kBorder], 0.6f), 1.0f);
        // Reports the state wanted next rather than a bare toggle, keyed by the group's first
        // item, the same key transcript_section looks up in `in.groups`.
        if (resp.clicked) out_.toggle_group = std::make_pair(first, !expanded);
    }

    void paint_item(std::size_t i, const item::Ask& it, Rect r) {
        // A request that is settled shrinks to one row with its outcome, the same height as a tool
        // row without its result.
        if (it.state != AskState::Waiting) {
            const char32_t glyph = it.state == AskState::Allowed  ? icon::kImportDone
                                   : it.state == AskState::Denied ? icon::kX
                                                                  : icon::kLockSimple;
            p_.text({r.min.x + 7.0f, r.min.y + 6.0f}, {FontFamily::Proportional, 13.5f}, pal_[kFaintText],
                    icon::text(glyph));
            const std::string line = std::string(ask_answer_text(it.state)) + ": " + it.label;
            p_.text({r.min.x + 30.0f, r.min.y + 6.0f}, kTrSmall, pal_[kWeakText], fit(line, w_ - 60.0f, kTrSmall));
            return;
        }
        // The card: the only place a question is answered.
        const Rgba accent = agent_colour(chat_.agent, pal_);
        // card_height is computed again here, and the code below has to advance `y` by the same
        // amounts to end at the card's lower edge.
        const Rect card{r.min, {r.max.x, r.min.y + card_height(i, it)}};
        p_.rect_filled(card, pal_[pal_.dark ? kFloating : kRaised], 10.0f);
        p_.rect_stroke(card, fade(accent, 0.7f), 10.0f, 1.0f);
        float y = card.min.y + kTrCardPad;
        const float x = card.min.x + kTrCardPad, inner = card.width() - 2 * kTrCardPad;
        p_.text({x, y + 4.0f}, {FontFamily::Proportional, 15.0f}, accent, icon::text(icon::kLockSimple));
        p_.text({x + 24.0f, y + 4.0f}, kTrCardTitle, pal_[kStrongText], fit(it.label, inner - 24.0f, kTrCardTitle));
        y += kTrLineRow;
        if (!it.detail.empty()) {
            y += 4.0f;
            const auto& m = laid(i, transcript_first_lines(it.detail, kTrMaxDetailLines), inner, TextForm::Code);
            paint_message(p_, pal_, m, {x, y}, pal_[kStrongText]);
            paint_copy_buttons(m, {x, y}, int(i) + 1'000'000);
            y += m.height;
        }
        y += 6.0f;
        p_.text({x, y}, kTrSmall, pal_[kWeakText], permission_question(chat_.agent));
        y += 18.0f + 2.0f;
        const bool for_chat = offers_allow_for_chat(chat_.agent, it.suggestions);
        const auto rules = permission_rules_lines(it.suggestions);
        struct Row {
            std::string_view label;
            bool allow, chat;
        };
        // The order of the rows decides the digits on the badges. Without the answer for the chat,
        // declining is number 2 instead of 3.
        std::vector<Row> rows{{kAllowText, true, false}};
        if (for_chat) rows.push_back({kAllowForChatText, true, true});
        rows.push_back({kDenyText, false, false});
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const Rect row{{x - 4.0f, y}, {x + inner + 4.0f, y + kTrAnswerRow}};
            // Four ids are set aside for each item, enough for the three possible rows.
            const Response resp = interact(row, widget_id("agent-answer", int(i * 4 + k)), Sense::Click);
            if (resp.hovered) {
                p_.rect_filled(row, fade(pal_[kStrongText], pal_.dark ? 0.075f : 0.06f), 7.0f);
                set_cursor(Cursor::PointingHand);
            }
            const Rect badge{{row.min.x + 7.0f, row.center().y - 9.0f}, {row.min.x + 25.0f, row.center().y + 9.0f}};
            p_.rect_stroke(badge, pal_[kBorder], 5.0f, 1.0f);
            const std::string key = std::to_string(k + 1);
            const Vec2 ks = p_.text_size(kTrBadgeFont, key);
            p_.text({badge.center().x - ks.x * 0.5f, badge.center().y - ks.y * 0.5f}, kTrBadgeFont, pal_[kFaintText],
                    key);
            p_.text({row.min.x + 34.0f, row.center().y - 8.0f}, kTrMedium, pal_[resp.hovered ? kStrongText : kWeakText],
                    rows[k].label);
            // Names the request by its item index and says whether it was allowed, and whether for
            // the whole chat.
            if (resp.clicked) out_.answer = PermissionAnswer{i, rows[k].allow, rows[k].chat};
            y += kTrAnswerRow;
            if (rows[k].chat) {
                // What "for this chat" grants, shown before it can be granted.
                for (std::size_t n = 0; n < rules.size() && n < 6; ++n) {
                    // With more than six rules the sixth line becomes "…": eight rules show five
                    // and the sign, six show all six. card_height counts the same six lines.
                    p_.text({row.min.x + 34.0f, y}, {FontFamily::Monospace, 10.5f}, pal_[kFaintText],
                            fit(n == 5 && rules.size() > 6 ? "…" : rules[n], inner - 34.0f,
                                {FontFamily::Monospace, 10.5f}));
                    y += 16.0f;
                }
            }
        }
    }

    void paint_item(std::size_t i, const item::Note& it, Rect r) {
        const Rgba colour = it.error ? pal_[kDown] : pal_[kWeakText];
        p_.text({r.min.x + 4.0f, r.min.y + 3.0f}, kTrIconFont, colour,
                icon::text(it.error ? icon::kWarningCircle : icon::kLegendInfo));
        const auto& m = laid(i, it.text, w_ - 24.0f, TextForm::Plain);
        // Painted run by run instead of through paint_message, so that the whole note takes one
        // colour, the error colour included.
        for (const auto& run : m.runs)
            p_.text({r.min.x + 24.0f + run.pos.x, r.min.y + 3.0f + run.pos.y}, run.font, colour, run.text);
    }

    std::string fit(std::string_view text, float width, FontSpec font) const {
        return ellipsize_to_width(PainterTextMeasure(p_, font), width, text);
    }

private:
    UiContext& ui_;
    Painter& p_;
    const ThemePalette& pal_;
    const TranscriptInputs& in_;
    const Chat& chat_;
    MessageLayoutCache& layouts_;
    TranscriptActions& out_;
    float w_;
    Rect view_;
};

}  // namespace

// The glyph for a tool's name, with the application's own prefix taken off first:
// "mcp__orvantis__alerts" is looked up as "alerts". A tool of another server keeps its prefix,
// matches nothing in the table and gets the wrench.
char32_t tool_icon(std::string_view tool) {
    constexpr std::string_view kOwn = "mcp__orvantis__";
    if (tool.starts_with(kOwn)) tool.remove_prefix(kOwn.size());
    // Names are compared exactly: another server's tool of the same name is not ours.
    static constexpr std::pair<std::string_view, char32_t> kIcons[] = {
        {"get_bars", 0xE476},
        {"get_chart", 0xE154},
        {"open_symbol", 0xE156},
        {"set_timeframe", 0xE19A},
        {"search_symbols", 0xE30C},
        {"Grep", 0xE30C},
        {"list_scripts", 0xE710},
        {"check_script", 0xE606},
        {"add_script_to_chart", 0xE3D6},
        {"remove_from_chart", 0xE32C},
        {"list_indicators", 0xEBE4},
        {"add_indicator", 0xEBE4},
        {"indicator", 0xEBE4},
        {"strategy_report", 0xE150},
        {"open_in_editor", 0xE1BC},
        {"chart_view", 0xE434},
        {"drawings", 0xE3B2},
        {"replay", 0xE6A8},
        {"snapshot", 0xE10E},
        {"watchlist", 0xE2F2},
        {"screener", 0xE266},
        {"strategy_settings", 0xE272},
        {"strategy_lab", 0xE79E},
        {"paper_trading", 0xE68A},
        {"alerts", 0xE006},
        {"open_panel", 0xE6D6},
        {"seasonality", 0xE10A},
        {"custom_index", 0xE15A},
        {"scripting_guide", 0xE0E6},
        {"Read", 0xE23A},
        {"Write", 0xE236},
        {"Edit", 0xE3B4},
        {"MultiEdit", 0xE3B4},
        {"NotebookEdit", 0xE3B4},
        {"Bash", 0xEAE8},
        {"PowerShell", 0xEAE8},
        {"Glob", 0xE256},
        {"Task", 0xE762},
        {"Agent", 0xE762},
        {"WebFetch", 0xE288},
        {"WebSearch", 0xE288},
        {"TodoWrite", 0xEADC},
    };
    for (const auto& [name, glyph] : kIcons)
        if (name == tool) return glyph;
    return kToolWrench;
}

// Steps are what may be folded into a group. A request still waiting is not one: folded away, its
// card could not be answered. It therefore ends the run of steps before it, and joins that run
// once it is settled.
bool is_step_item(const ChatItem& item) {
    if (std::holds_alternative<item::Tool>(item)) return true;
    const auto* ask = std::get_if<item::Ask>(&item);
    return ask && ask->state != AskState::Waiting;
}

std::string permission_question(agent::AgentKind agent) {
    return std::string("Allow ") + (agent == agent::AgentKind::Codex ? "Codex" : "Claude") + " to do this?";
}

// One readable line for each thing the suggestions would grant. A rule for "Bash" with the content
// "npm test" and no stated behaviour gives "allow Bash(npm test)", a mode change gives "mode" and
// its name, and a list of directories gives one "folder" line for each. Anything but an array
// gives no lines.
std::vector<std::string> permission_rules_lines(const nlohmann::ordered_json& suggestions) {
    std::vector<std::string> out;
    if (!suggestions.is_array()) return out;
    for (const auto& s : suggestions) {
        if (!s.is_object()) continue;
        const std::string type = s.value("type", std::string());
        if (s.contains("rules") && s["rules"].is_array()) {
            for (const auto& rule : s["rules"]) {
                if (!rule.is_object()) continue;
                std::string line = rule.value("toolName", std::string("?"));
                if (rule.contains("ruleContent") && rule["ruleContent"].is_string())
                    line += "(" + rule["ruleContent"].get<std::string>() + ")";
                out.push_back(s.value("behavior", std::string("allow")) + " " + line);
            }
        } else if (type == "setMode") {
            out.push_back("mode " + s.value("mode", std::string("?")));
        } else if (s.contains("directories") && s["directories"].is_array()) {
            for (const auto& d : s["directories"])
                if (d.is_string()) out.push_back("folder " + d.get<std::string>());
        } else {
            // A suggestion of an unknown form is shown as its JSON, so the user still sees what
            // would be granted. Invalid UTF-8 is replaced, as dump() would otherwise throw on it.
            out.push_back(s.dump(-1, ' ', false, json::error_handler_t::replace));
        }
    }
    return out;
}

// Decides whether the card has the third answer. card_height and the painting both ask here, which
// keeps their row counts equal. Codex gets the answer even with no suggestions, and then no rule
// lines follow it.
bool offers_allow_for_chat(agent::AgentKind agent, const nlohmann::ordered_json& suggestions) {
    // Codex remembers an approval for the session itself; Claude Code needs the rules it suggested.
    return agent == agent::AgentKind::Codex || (suggestions.is_array() && !suggestions.empty());
}

// Codex takes the theme's strong text colour and so changes with the theme; Claude's colour is
// fixed.
Rgba agent_colour(agent::AgentKind agent, const ThemePalette& palette) {
    return agent == agent::AgentKind::Codex ? palette[kStrongText] : color_from_rgba_word(0xD97757FF);
}

// Unlike agent_colour this has a lighter and a darker value for each agent, chosen by the theme.
// Script links are underlined in it too.
Rgba code_colour(agent::AgentKind agent, bool dark) {
    if (agent == agent::AgentKind::Codex) return color_from_rgba_word(dark ? 0xA6C4ECFF : 0x2F5C99FF);
    return color_from_rgba_word(dark ? 0xE8A084FF : 0xB04E30FF);
}

// Runs in a fixed order: place the items, settle the scroll position from the content's length,
// then paint. The length must be known first because the position is counted from the end.
void transcript_section(UiContext& ui, Painter& painter, const ThemePalette& palette, Rect view,
                        const TranscriptInputs& in, MessageLayoutCache& layouts, TranscriptActions& out) {
    const Chat& chat = *in.chat;
    // 12 points at the right stay free of content, and a very narrow view is laid out as if 60
    // points wide.
    const float w = std::max(view.width() - 12.0f, 60.0f);
    TranscriptPainter tp(ui, painter, palette, in, layouts, out, w, view);
    layouts.begin_frame();

    // Heights of every item (cached layouts), then the content's length.
    std::vector<PlacedItem> placed(chat.items.size());
    float y = 6.0f;
    std::size_t group_first = 0, group_end = 0;
    bool group_expanded = true, group_header = false;
    for (std::size_t i = 0; i < chat.items.size(); ++i) {
        const ChatItem& item = chat.items[i];
        PlacedItem& pl = placed[i];
        if (is_step_item(item)) {
            // Reached once for each run: `group_end` then lies past the run, and the remaining
            // steps reuse what was worked out at its first one.
            if (i >= group_end) {
                // A new run of steps: a group with a header from two steps on.
                group_first = i;
                group_end = i;
                while (group_end < chat.items.size() && is_step_item(chat.items[group_end])) ++group_end;
                group_header = group_end - group_first >= 2;
                // The last run of a busy chat is open while the agent works on it and folds by
                // itself when the turn ends or another kind of item follows. A choice stored in
                // `in.groups` overrides this either way.
                const bool running = chat.busy && group_end == chat.items.size();
                group_expanded = running;
                if (in.groups)
                    if (auto g = in.groups->find({chat.id, group_first}); g != in.groups->end())
                        group_expanded = g->second;
                // A single step has no header to unfold it with, so it must be shown whatever was
                // stored.
                if (!group_header) group_expanded = true;
            }
            pl.mark = i == group_first && (i == 0 || !is_agent_side_item(chat.items[i - 1]));
            // Room for the agent's mark: 8 points of space, 16 for the mark and 4 below it.
            if (pl.mark) y += 8.0f + 16.0f + 4.0f;
            pl.top = y;
            pl.header = group_header && i == group_first;
            pl.shown = group_expanded;
            pl.expanded = group_expanded;
            pl.group_end = group_end;
            // The first step carries the header's 30 points, plus 1 for the line under it when
            // open. In a folded group of three starting at 100, the first item is 30 high, the
            // other two lie at 130 with height 0, and the gap after the last puts the next item at
            // 138.
            pl.height = (pl.header ? kTrGroupHeader + (group_expanded ? 1.0f : 0.0f) : 0.0f) +
                        (group_expanded ? tp.height(i) : 0.0f);
            y += pl.height + (i + 1 == group_end ? kTrGap : 0.0f);
            continue;
        }
        // More space above a user message, except after attached files: these have taken it
        // already, so the files and the text below them stay together.
        if (std::holds_alternative<item::User>(item) &&
            !(i && std::holds_alternative<item::Attached>(chat.items[i - 1])))
            y += 10.0f;
        if (std::holds_alternative<item::Attached>(item)) y += 10.0f;
        pl.mark = is_agent_side_item(item) && (i == 0 || !is_agent_side_item(chat.items[i - 1]));
        // When a chat opens with an assistant message, the mark moves its top from 6 to 34.
        if (pl.mark) y += 8.0f + 16.0f + 4.0f;
        pl.top = y;
        pl.height = tp.height(i);
        y += pl.height + kTrGap;
    }
    const float items_end = y;
    // The activity line and the queue count towards the scrolled length. Both amounts must match
    // what the painting below adds to `qy`.
    if (chat.busy) y += kTrLineRow + 2.0f;
    for (const auto& q : chat.queue)
        y += std::min(60.0f, 19.0f * float(1 + std::count(q.text.begin(), q.text.end(), '\n'))) + 20.0f + kTrGap;
    const float content = y + 6.0f;

    // Scrolled from the end: what is new stays in view unless the user scrolled away.
    const WidgetId sid = widget_id("claude-msgs");
    TranscriptStick stick =
        ui.memory().find<TranscriptStick>(sid) ? *ui.memory().find<TranscriptStick>(sid) : TranscriptStick{};
    const float max_offset = std::max(0.0f, content - view.height());
    if (interact(view, 0, Sense::Hover).hovered) stick.from_bottom += scroll_delta().y;
    // Zero is the very end. The clamped value is what gets stored, so scrolling past either end
    // builds up no distance that would have to be scrolled back first.
    stick.from_bottom = std::clamp(stick.from_bottom, 0.0f, max_offset);
    ui.memory().put(sid, stick);
    // With 1000 points of content in a view of 400, `max_offset` is 600: at the end the offset is
    // 600, and scrolled back by 100 it is 500. Content shorter than the view gives 0.
    const float offset = max_offset - stick.from_bottom;
    const float top = view.min.y - offset;
    if (max_offset > 0.0f) note_scroll_view(view, true);

    ClipScope clip_view(painter, view);
    // Only the items in view are painted.
    auto first = std::lower_bound(placed.begin(), placed.end(), offset - 40.0f,
                                  [](const PlacedItem& p, float at) { return p.top + p.height < at; });
    // The binary search above needs lower edges that never decrease from item to item. The placing
    // keeps to that, as folded steps have no height and share the lower edge of their header.
    for (auto it = first; it != placed.end(); ++it) {
        const std::size_t i = std::size_t(it - placed.begin());
        // The 40 points to spare matter for the mark, which is drawn above its item: an item just
        // below the view can still have its mark inside it.
        if (top + it->top - 40.0f > view.max.y) break;
        if (it->mark) {
            const Vec2 c{view.min.x + 8.0f, top + it->top - 12.0f};
            painter.circle_filled(c, 6.0f, agent_colour(chat.agent, palette));
        }
        Rect r{{view.min.x, top + it->top}, {view.min.x + w, top + it->top + it->height}};
        if (it->header) {
            tp.paint_group_header(i, it->group_end, it->expanded, r);
            // The first step shares its rectangle with the header, so its own row starts below the
            // header and the line.
            r.min.y += kTrGroupHeader + 1.0f;
        }
        // Steps of a folded group are passed over here; for the first of them only the header is
        // painted.
        if (it->shown) tp.paint(i, r);
    }
    float qy = top + items_end;
    if (chat.busy) {
        bool waiting = false;
        // Looks through the whole chat, not just the items in view, so the line tells the user of
        // a question that is scrolled out of sight.
        for (const auto& item : chat.items)
            if (const auto* a = std::get_if<item::Ask>(&item); a && a->state == AskState::Waiting) waiting = true;
        const float phase = float(std::fmod(in.now, 1.2) / 1.2);
        // The dot's radius swings between 1.5 and 4.5 points, one swing for each 1.2 of `in.now`.
        painter.circle_filled({view.min.x + 8.0f, qy + 12.0f}, 3.0f + 1.5f * std::sin(phase * 6.2832f),
                              agent_colour(chat.agent, palette));
        painter.text({view.min.x + 20.0f, qy + 4.0f}, kTrSmall, palette[kWeakText],
                     waiting ? "Waiting for your answer" : "Working…");
        // Keeps the dot moving for as long as the chat is busy.
        ui.request_repaint_after(1.0 / 30.0);
        qy += kTrLineRow + 2.0f;
    }
    for (std::size_t k = 0; k < chat.queue.size(); ++k) {
        const auto& q = chat.queue[k];
        // The same height as in the length above: one line gives 19 + 20 = 39, and four or more
        // lines stop at 60 + 20 = 80.
        const float h = std::min(60.0f, 19.0f * float(1 + std::count(q.text.begin(), q.text.end(), '\n'))) + 20.0f;
        const Rect bubble{{view.min.x + w * 0.18f, qy}, {view.min.x + w, qy + h}};
        painter.rect_stroke(bubble, palette[kBorder], 14.0f, 1.0f);
        // Only the first line is shown, shortened to leave room for the remove button.
        painter.text({bubble.min.x + 14.0f, bubble.min.y + 10.0f}, kTrSmall, palette[kWeakText],
                     tp.fit(q.text.substr(0, q.text.find('\n')), bubble.width() - 60.0f, kTrSmall));
        const Rect x{{bubble.max.x - 26.0f, bubble.min.y + 6.0f}, {bubble.max.x - 8.0f, bubble.min.y + 24.0f}};
        const Response resp = interact(x, widget_id("agent-queued-x", int(k)), Sense::Click);
        painter.text({x.min.x + 3.0f, x.min.y + 2.0f}, {FontFamily::Proportional, 11.5f},
                     palette[resp.hovered ? kStrongText : kFaintText], icon::text(icon::kX));
        hover_text(resp, "Remove");
        // An index into the queue as it is in this frame; the entry is not removed here, so the
        // loop runs on over an unchanged queue.
        if (resp.clicked) out.remove_queued = k;
        qy += h + kTrGap;
    }
    // Ended by hand before the scroll handle is painted, so the handle is not subject to this
    // clip.
    clip_view.end();
    // A long text is laid out over several frames.
    if (layouts.pending()) ui.request_repaint();
    if (max_offset > 0.0f) {
        ScrollView sv{view, offset, max_offset, scroll_handle_rect(view, content, offset, ScrollAxis::Vertical), false};
        paint_scroll_handle(painter, palette, sv, 0.6f);
    }
}

}  // namespace orv::app
