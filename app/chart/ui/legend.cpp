// The legend's frame (the collapse toggle and the walk over the panes) and
// the main pane's symbol line.
#include "app/chart/ui/legend_parts.hpp"
#include "app/logos/symbol_logo.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/time_texts.hpp"
#include "app/chart/view/colors.hpp"
#include "app/chart/view/frame.hpp"
#include "app/chart/view/primitives.hpp"
#include "app/chart/view/small_painters.hpp"
#include "app/format.hpp"
#include "app/ui/context.hpp"
#include "app/ui/input.hpp"
#include "core/markets.hpp"
#include "core/sessions.hpp"
#include "core/symbol_text.hpp"
#include "data/credentials.hpp"
#include "series/civil_date.hpp"
#include "data/quote_routing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

constexpr std::string_view kLegendExpandTip = "Expand chart legend";
constexpr std::string_view kLegendCollapseTip = "Collapse chart legend";
constexpr std::string_view kLegendMarketOpen = "Market open";
constexpr std::string_view kLegendMarketClosed = "Market closed";
constexpr std::string_view kLegendDelayedTip =
    "Futures prices from free sources are about 10 minutes behind the exchange. Daily closes are the official "
    "settlements.";
constexpr std::string_view kLegendFundingLabel = "Funding";
constexpr std::string_view kLegendFundingTip =
    "Paid between longs and shorts at the countdown's end. Positive: longs pay shorts.";
constexpr Rgba kLegendMoonColour = color_from_rgba_word(0x4C8DF6FF);

constexpr const char* kLegendWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

struct LegendMarketText {
    std::string text;
    Rgba dot;
};

std::optional<LegendMarketText> legend_market_text(const Chart& chart, const ThemePalette& palette,
                                                   std::int64_t now_ms) {
    const core::Market market = core::market_of_symbol(chart.symbol);
    if (market == core::Market::Other) return std::nullopt;
    const core::SessionState s = core::market_session_state(market, now_ms);
    LegendMarketText out{std::string(kLegendMarketClosed), palette[kFaintText]};
    if (s.kind == core::SessionState::Kind::Open) {
        out = LegendMarketText{std::string(kLegendMarketOpen), palette[kUp]};
    } else if (s.kind == core::SessionState::Kind::OpensAt) {
        if (const auto t = zoned_time_of(chart.display_zone, s.opens_at)) {
            const std::int64_t days = series::days_from_civil(t->year, t->month, t->day);
            const auto weekday = std::size_t(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
            out.text += fmt::format(" \u00b7 opens {}",
                                    fmt::format("{} {:02}:{:02}", kLegendWeekdays[weekday], t->hour, t->minute));
        }
    }
    // The dot is green only while the chart's prices come in: a chart whose
    // data failed (no connection, a reconnect under way) shows it in the
    // warning colour with why under the market's state, and one still waiting
    // for its first candles shows it faint.
    const ChartStatus::Kind kind = chart.status.kind;
    if (kind == ChartStatus::Kind::Error || kind == ChartStatus::Kind::Warning) {
        out.dot = palette[kWarning];
        if (!chart.status.text.empty()) out.text += "\n" + chart.status.text;
    } else if (kind == ChartStatus::Kind::Loading && chart.bars.empty()) {
        out.dot = palette[kFaintText];
    }
    return out;
}

bool legend_extended_mark_shown(const Chart& chart, std::int64_t now_ms) {
    if (!chart.ext_quote || chart.broker_feed) return false;
    const ExtendedQuote& q = *chart.ext_quote;
    if (q.phase == core::ExtendedPhase::Outside || core::us_extended_phase(now_ms) != q.phase) return false;
    if (now_ms - q.time_ms > 599'999) return false;
    return !chart.replay || chart.replay->playing;
}

std::string legend_extended_tip(const Chart& chart, const std::string& market) {
    const ExtendedQuote& q = *chart.ext_quote;
    const std::uint8_t d = chart_price_decimals(chart);
    const double change = q.price - q.regular_close;
    const double percent = (q.price / q.regular_close - 1.0) * 100.0;
    return fmt::format("{} {} {}{} ({})\n{}", q.phase == core::ExtendedPhase::PreMarket ? "Pre-market" : "After hours",
                       format_decimals(q.price, d), change >= 0.0 ? "+" : "", format_decimals(change, d),
                       format_signed_percent(percent), market);
}

}  // namespace

std::string legend_interval_text(const Chart& chart) { return core::format_timeframe(chart.tf); }

std::string legend_title_text(const Chart& chart) {
    const std::string_view ticker = core::symbol_ticker(chart.symbol.id);
    if (chart.broker_feed) return fmt::format("{} \u00b7 {}", ticker, legend_interval_text(chart));
    return fmt::format("{} \u00b7 {} \u00b7 {}", ticker, legend_interval_text(chart),
                       core::symbol_exchange(chart.symbol.id));
}

std::string funding_countdown_text(std::int64_t next_ms, std::int64_t now_ms) {
    std::int64_t m = (next_ms - now_ms) / 60'000;
    if (m < 1) m = 0;
    return fmt::format("{}h {:02}m", m / 60, m % 60);
}

std::string funding_rate_text(double rate) {
    if (!std::isfinite(rate)) return std::string(kMissing);
    return fmt::format("{:+.4f}%", rate * 100.0);
}

void paint_legend_pill(LegendCtx& c, Rect r, bool hovered) {
    if (c.sensing && c.hits) c.hits->covered.push_back(r);
    c.painter.rect_filled(r, hovered ? c.pill_hovered : c.pill, 5.0f);
    if (hovered) c.painter.rect_stroke(r, c.palette[kBorder], 5.0f, 1.0f);
}

float legend_text(LegendCtx& c, Vec2 at, FontSpec font, Rgba colour, std::string_view text) {
    c.painter.text(at, font, colour, text);
    return at.x + c.painter.text_size(font, text).x;
}

float legend_symbol_line(LegendCtx& c, Vec2 o, float y) {
    Chart& chart = c.chart;
    Painter& p = c.painter;
    const ThemePalette& pal = c.palette;
    std::string title = legend_title_text(chart);
    const FontSpec title_font{FontFamily::Semibold, 13.0f};
    bool collapsed = chart.legend_collapsed;

    // Everything of the line is measured first so that the pill goes beneath it.
    // In a narrow chart the line ends before the legend's right edge: the title
    // is shortened with an ellipsis, and the parts after it that would not fit
    // whole are left out, an ellipsis standing for them.
    const float limit = c.area.max.x - 8.0f - (p.text_size(kLegendFont, kLegendEllipsis).x + 8.0f);
    float x = o.x + 24.0f;
    const float logo_x = x;
    if (c.in.logos) x += 24.0f;
    const float title_x = x;
    if (title_x + p.text_size(title_font, title).x > limit) {
        title = ellipsize_text(PainterTextMeasure(p, title_font), std::max(limit - title_x, 0.0f), title);
        collapsed = true;
    }
    x += p.text_size(title_font, title).x + 10.0f;
    bool cut = false;
    // Whether a part `width` wide still fits after `x`; once one does not, no later one does.
    auto fits = [&](float width) {
        cut = cut || x + width > limit;
        return !cut;
    };

    std::optional<LegendMarketText> market;
    bool extended = false;
    float mark_x = 0.0f, mark_w = 0.0f;
    bool delayed = false;
    const std::string delayed_text = fmt::format("Delayed {} min", 10);
    Rect delayed_pill{};
    bool funding = false;
    float funding_x = 0.0f;
    std::string rate_text, countdown;
    struct Value {
        float x;
        std::string_view letter;
        std::string text;
    };
    std::vector<Value> values;
    Rgba value_colour{};
    std::string change_text, volume_text;
    float change_x = 0.0f, volume_x = 0.0f;

    if (!collapsed) {
        market = legend_market_text(chart, pal, c.in.now_ms);
        if (market && !fits(20.0f)) market.reset();
        if (market) {
            extended = legend_extended_mark_shown(chart, c.in.now_ms);
            mark_x = x;
            mark_w = extended ? 20.0f : 14.0f;
            x += mark_w + 2.0f;
        }
        if (!chart.broker_feed && chart.symbol.kind == core::AssetClass::Commodity && !data::demo_mode() &&
            data::uses_yahoo_quotes(chart.symbol)) {
            const Vec2 ts = p.text_size(kLegendSmallFont, delayed_text);
            delayed = fits(ts.x + 14.0f);
            if (delayed) {
                delayed_pill = {{x + 4.0f, y + 1.0f}, {x + 4.0f + ts.x + 10.0f, y + 1.0f + ts.y + 2.0f}};
                x = delayed_pill.max.x + 8.0f;
            }
        }
        if (chart.funding && chart.funding->symbol_id == chart.symbol.id) {
            rate_text = funding_rate_text(chart.funding->rate);
            countdown = funding_countdown_text(chart.funding->next_funding_ms, c.in.now_ms);
            const float width = p.text_size(kLegendSmallFont, kLegendFundingLabel).x + 4.0f +
                                p.text_size(kLegendSmallFont, rate_text).x + 4.0f +
                                p.text_size(kLegendSmallFont, countdown).x;
            funding = fits(width);
            if (funding) {
                funding_x = x;
                x += width + 10.0f;
                c.ui.request_repaint_after(20.0);
            }
        }
        if (c.in.bar && *c.in.bar < chart.bars.size() && chart.style.show_ohlc) {
            const std::size_t i = *c.in.bar;
            const Bar& bar = chart.bars[i];
            const double reference = i > 0 && chart.style.color_on_prev_close ? chart.bars[i - 1].close : bar.open;
            value_colour = color_from_rgba_word(
                bar.close < reference || !(bar.close >= reference) ? chart.style.down_body : chart.style.up_body);
            const std::uint8_t d = chart_price_decimals(chart);
            // The parts in the order they read. A narrow legend keeps them by
            // what a trader reads first: the close and the change, then the
            // open, high and low, then the volume.
            struct Part {
                std::string_view letter;  // empty for the change and the volume
                std::string text;
                int rank;
                float width = 0.0f;
                bool shown = false;
            };
            std::vector<Part> parts;
            parts.reserve(6);
            const std::pair<std::string_view, double> ohlc[] = {
                {"O", bar.open}, {"H", bar.high}, {"L", bar.low}, {"C", bar.close}};
            constexpr int kOhlcRank[] = {2, 3, 4, 0};
            for (std::size_t k = 0; k < std::size(ohlc); ++k)
                parts.push_back({ohlc[k].first, format_decimals(ohlc[k].second, d), kOhlcRank[k]});
            if (chart.style.show_bar_change) {
                const double base = i > 0 ? chart.bars[i - 1].close : bar.open;
                const double change = bar.close - base;
                const double percent = base == 0.0 ? 0.0 : change / base * 100.0;
                parts.push_back({{},
                                 fmt::format("{}{} ({})", change >= 0.0 ? "+" : "", format_decimals(change, d),
                                             format_signed_percent(percent)),
                                 1});
            }
            if (chart.style.show_volume) {
                const bool indian = display_flag(number_style_group(chart.symbol));
                parts.push_back({{},
                                 fmt::format("Vol {}", format_large_number(bar.volume, indian ? MarketGroup::India
                                                                                              : MarketGroup::Ordinary)),
                                 5});
            }
            for (Part& part : parts)
                part.width = (part.letter.empty() ? 0.0f : p.text_size(kLegendFont, part.letter).x + 3.0f) +
                             p.text_size(kLegendFont, part.text).x;
            // Taken by rank while they fit; once one does not, no later one is.
            float taken = x;
            for (int rank = 0; rank <= 5 && !cut; ++rank)
                for (Part& part : parts)
                    if (part.rank == rank && !cut) {
                        cut = taken + part.width > limit;
                        if (!cut) {
                            part.shown = true;
                            taken += part.width + 8.0f;
                        }
                    }
            for (Part& part : parts) {
                if (!part.shown) continue;
                if (!part.letter.empty()) {
                    const float vx = x + p.text_size(kLegendFont, part.letter).x + 3.0f;
                    values.push_back({vx, part.letter, std::move(part.text)});
                } else if (part.rank == 1) {
                    change_x = x;
                    change_text = std::move(part.text);
                } else {
                    volume_x = x;
                    volume_text = std::move(part.text);
                }
                x += part.width + 8.0f;
            }
        }
    }
    const float ellipsis_x = x;
    if (cut) x += p.text_size(kLegendFont, kLegendEllipsis).x + 8.0f;

    if (o.x < x - 8.0f) paint_legend_pill(c, {{o.x - 6.0f, y - 3.0f}, {x - 8.0f + 6.0f, y + 19.0f}}, false);
    if (c.in.logos) paint_symbol_logo(*c.in.logos, p, pal.dark, chart.symbol, logo_x + 9.0f, y + 8.5f, 9.0f);
    p.text({title_x, y}, title_font, c.colors.text_strong, title);
    if (market) {
        const Response r = legend_sense(c, {{mark_x - 4.0f, y + 2.0f}, {mark_x - 4.0f + mark_w, y + 16.0f}},
                                        c.id_base + "#market", Sense::Hover);
        if (extended) {
            const bool pre = chart.ext_quote->phase == core::ExtendedPhase::PreMarket;
            paint_text_at(p, {mark_x + 6.0f, y + 9.0f}, 0.5f, 0.5f, {FontFamily::Medium, 13.0f},
                          pre ? pal[kWarning] : kLegendMoonColour, pre ? legend_glyph::kSun : legend_glyph::kMoon);
            if (r.hovered) legend_tip(c, r, legend_extended_tip(chart, market->text));
        } else {
            p.circle_filled({mark_x + 3.0f, y + 9.0f}, 3.5f, market->dot);
            legend_tip(c, r, market->text);
        }
    }
    if (delayed) {
        p.rect_filled(delayed_pill, scale_colour(pal[kWarning], 0.14f), 4.0f);
        p.text({delayed_pill.min.x + 5.0f, y + 2.0f}, kLegendSmallFont, pal[kWarning], delayed_text);
        legend_tip(c, legend_sense(c, delayed_pill, c.id_base + "#delayed", Sense::Hover), kLegendDelayedTip);
    }
    if (funding) {
        float fx =
            legend_text(c, {funding_x, y + 1.0f}, kLegendSmallFont, c.colors.text_weak, kLegendFundingLabel) + 4.0f;
        fx = legend_text(c, {fx, y + 1.0f}, kLegendSmallFont, sign_colour(pal, chart.funding->rate), rate_text) + 4.0f;
        fx = legend_text(c, {fx, y + 1.0f}, kLegendSmallFont, c.colors.text_weak, countdown);
        const Rect zone{{funding_x, y + 1.0f}, {fx, y + 1.0f + p.text_size(kLegendSmallFont, countdown).y}};
        legend_tip(c, legend_sense(c, zone, c.id_base + "#funding", Sense::Hover), kLegendFundingTip);
    }
    for (const Value& v : values) {
        p.text({v.x - 3.0f - p.text_size(kLegendFont, v.letter).x, y + 1.0f}, kLegendFont, c.colors.text_weak,
               v.letter);
        p.text({v.x, y + 1.0f}, kLegendFont, value_colour, v.text);
    }
    if (!change_text.empty()) p.text({change_x, y + 1.0f}, kLegendFont, value_colour, change_text);
    if (!volume_text.empty()) p.text({volume_x, y + 1.0f}, kLegendFont, c.colors.text_weak, volume_text);
    if (cut) p.text({ellipsis_x, y + 1.0f}, kLegendFont, c.colors.text_weak, kLegendEllipsis);
    return y + 22.0f;
}

namespace {

// Under the open "+N" list, which lies over it.
bool legend_shaded(const LegendCtx& c, Rect r) {
    return c.shade && !c.in_fold && r.min.x < c.shade->max.x && r.max.x > c.shade->min.x && r.min.y < c.shade->max.y &&
           r.max.y > c.shade->min.y;
}

}  // namespace

Response legend_sense(LegendCtx& c, Rect r, std::string_view id, Sense sense) {
    const WidgetId wid = widget_id(id);
    if (c.sensing && legend_shaded(c, r)) {
        c.hits->note(wid, false);
        return Response{.id = wid, .rect = r};
    }
    if (c.sensing) {
        const bool enabled = c.in.interactive || sense == Sense::Hover;
        const Response resp = interact(r, wid, enabled ? sense : Sense::Hover, enabled);
        c.hits->note(wid, resp.hovered);
        return resp;
    }
    Response resp;
    resp.id = wid;
    resp.rect = r;
    if (c.answers) resp.hovered = c.answers->hovered(wid);
    return resp;
}

bool legend_row_hovered(const LegendCtx& c, Rect zone) {
    if (!c.in.interactive || !pointer_known()) return false;
    const Vec2 at = pointer_position();
    return zone.contains(at) && !(c.shade && !c.in_fold && c.shade->contains(at));
}

bool legend_row_button(LegendCtx& c, float& x, float y, std::string_view glyph, std::string_view tip,
                       std::string_view id) {
    const Rect r{{x, y - 2.0f}, {x + 20.0f, y + 16.0f}};
    x += 22.0f;
    const Response resp = legend_sense(c, r, id, Sense::Click);
    if (c.sensing) return resp.clicked;
    if (resp.hovered) {
        c.painter.rect_filled(r, hover_button_fill(c.palette), 4.0f);
        set_cursor(Cursor::PointingHand);
    }
    // The icon font's glyphs come with the proportional family.
    paint_text_at(c.painter, r.center(), 0.5f, 0.5f, {FontFamily::Proportional, 13.0f}, c.colors.text_weak, glyph);
    legend_tip(c, resp, tip);
    return false;
}

void legend_tip(const LegendCtx& c, const Response& r, std::string_view text) {
    if (!c.sensing) hover_text(r, text);
}

namespace {

LegendCtx legend_context(UiContext& ui, Painter& painter, Chart& chart, const ChartColors& colors,
                         const ThemePalette& palette, const LegendInput& in, std::vector<PaneAction>& actions) {
    Rect area = in.panes.front().rect;
    for (const PaneLayout& pane : in.panes) {
        area.min.x = std::min(area.min.x, pane.rect.min.x);
        area.min.y = std::min(area.min.y, pane.rect.min.y);
        area.max.x = std::max(area.max.x, pane.rect.max.x);
        area.max.y = std::max(area.max.y, pane.rect.max.y);
    }
    return LegendCtx{ui,
                     painter,
                     chart,
                     colors,
                     palette,
                     in,
                     actions,
                     area,
                     scale_colour(colors.background, 0.72f),
                     scale_colour(colors.background, 0.94f),
                     fmt::format("chart-legend#{}", chart.identity)};
}

Rect legend_clipped(Rect r, Rect clip) {
    return {{std::max(r.min.x, clip.min.x), std::max(r.min.y, clip.min.y)},
            {std::min(r.max.x, clip.max.x), std::min(r.max.y, clip.max.y)}};
}

void run_chart_legend(LegendCtx& c) {
    Chart& chart = c.chart;
    const LegendInput& in = c.in;
    const Rect full = c.area;
    c.area = legend_clipped(c.area, in.clip);

    // The toggle answers first, so the whole frame already sees its new state.
    const Rect toggle =
        legend_clipped({{full.min.x + 7.0f, full.min.y + 5.0f}, {full.min.x + 29.0f, full.min.y + 26.0f}}, in.clip);
    const Response t = legend_sense(c, toggle, fmt::format("chart-legend-toggle#{}", chart.identity), Sense::Click);
    if (c.sensing && t.clicked) {
        chart.legend_collapsed = !chart.legend_collapsed;
        ++chart.revision;
    }

    c.painter.push_clip(c.area);
    legend_shade_for_fold(c);
    for (std::size_t i = 0; i < in.panes.size(); ++i) {
        const PaneLayout& pane = in.panes[i];
        const Vec2 o{pane.rect.min.x + 10.0f, pane.rect.min.y + 8.0f};
        float y = o.y;
        if (i > 0 && chart.legend_collapsed) continue;
        if (i == 0) {
            y = chart.style.show_title ? legend_symbol_line(c, o, y) : y + 22.0f;
            y = legend_status_lines(c, o, y);
        }
        if (chart.legend_collapsed) continue;
        y = legend_compare_rows(c, pane, {o.x, y}, y);
        legend_study_rows(c, pane, {o.x, y}, y);
    }
    legend_fold_rows(c);

    const bool hot = in.interactive && t.hovered;
    c.painter.rect_filled(toggle, hot ? hover_button_fill(c.palette) : scale_colour(c.colors.background, 0.88f), 4.0f);
    paint_text_at(c.painter, toggle.center(), 0.5f, 0.5f, kLegendFont, c.colors.text_weak,
                  chart.legend_collapsed ? legend_glyph::kCaretDown : legend_glyph::kCaretUp);
    c.painter.pop_clip();
    legend_tip(c, t, chart.legend_collapsed ? kLegendExpandTip : kLegendCollapseTip);
}

}  // namespace

void sense_chart_legend(UiContext& ui, const Painter& measure, Chart& chart, const ChartColors& colors,
                        const ThemePalette& palette, const LegendInput& in, LegendHits& hits,
                        std::vector<PaneAction>& actions) {
    hits.items.clear();
    hits.covered.clear();
    hits.open_list.reset();
    if (in.panes.empty()) return;
    MeasuringPainter painter(measure);
    LegendCtx c = legend_context(ui, painter, chart, colors, palette, in, actions);
    c.sensing = true;
    c.hits = &hits;
    run_chart_legend(c);
}

void chart_legend(UiContext& ui, Painter& painter, Chart& chart, const ChartColors& colors, const ThemePalette& palette,
                  const LegendInput& in, const LegendHits& hits) {
    if (in.panes.empty()) return;
    std::vector<PaneAction> none;
    LegendCtx c = legend_context(ui, painter, chart, colors, palette, in, none);
    c.answers = &hits;
    run_chart_legend(c);
}

}  // namespace orv::app
