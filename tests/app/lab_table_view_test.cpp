#include "app/lab/lab_table_view.hpp"
#include "widgets_fixture.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using Kind = RecordingPainter::Kind;

TEST(LabTableView, ColumnWidths) {
    struct Case {
        float available;
        std::size_t count;
        float first, other, width;
    } cases[] = {
        {1000.0f, 7, 230.0f, 770.0f / 6.0f, 1000.0f},
        {300.0f, 2, 120.0f, 160.0f, 280.0f},  // two columns divide by one
        {400.0f, 3, 120.0f, 140.0f, 400.0f},
        {200.0f, 5, 120.0f, 70.0f, 400.0f},  // narrow: the floors hold and the table scrolls wider
        {555.0f, 7, 135.0f, 70.0f, 555.0f},  // the first column yields before the others reach their floor
        {2000.0f, 4, 230.0f, 160.0f, 710.0f},
        {500.0f, 1, 130.0f, 160.0f, 130.0f},
    };
    for (const Case& c : cases) {
        const LabTableColumns cols = lab_table_columns(c.available, c.count);
        EXPECT_FLOAT_EQ(cols.first, c.first) << c.available << " " << c.count;
        EXPECT_FLOAT_EQ(cols.other, c.other) << c.available << " " << c.count;
        EXPECT_FLOAT_EQ(cols.width, c.width) << c.available << " " << c.count;
    }
}

TEST(LabTableView, HeadersAlignByColumnAndTheHoveredRowIsTinted) {
    const ThemePalette& p = testing_widgets::dark_palette();
    RecordingPainter painter;
    const LabTableColumns cols = lab_table_columns(400.0f, 3);  // 120, 140, 140
    const std::string headers[] = {"Symbol", "Net", "Trades"};
    const std::vector<LabTableRow> rows = {{{"BTC", p[kStrongText]}, {"+12%", p[kUp]}, {"40", p[kStrongText]}},
                                           {{"ETH", p[kStrongText]}, {"-3%", p[kDown]}, {"18", p[kStrongText]}}};
    paint_lab_table(painter, p, {0.0f, 0.0f}, cols, headers, 3, rows, 1);
    const auto texts = painter.of_kind(Kind::Text);
    ASSERT_EQ(texts.size(), 9u);
    EXPECT_EQ(texts[0]->text, "Symbol");
    EXPECT_FLOAT_EQ(texts[0]->rect.min.x, 6.0f);
    EXPECT_EQ(texts[0]->colour, p[kFaintText]);
    EXPECT_FLOAT_EQ(texts[1]->rect.max.x, 260.0f - 8.0f);  // right-aligned in the second column
    EXPECT_FLOAT_EQ(texts[2]->rect.max.x, 400.0f - 8.0f);
    EXPECT_EQ(texts[7]->text, "-3%");
    EXPECT_EQ(texts[7]->colour, p[kDown]);
    const auto fills = painter.of_kind(Kind::RectFilled);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_FLOAT_EQ(fills[0]->rect.min.y, 24.0f + 1.0f + 24.0f);  // the second row
    EXPECT_EQ(fills[0]->colour, fade(p[kStrongText], 0.075f));
}

// Headers longer than their columns are cut short with an ellipsis inside
// their own column: they never run into the next header.
TEST(LabTableView, LongHeadersStayInTheirColumns) {
    const ThemePalette& p = testing_widgets::dark_palette();
    RecordingPainter painter;
    const LabTableColumns cols = lab_table_columns(330.0f, 4);  // 120, then three of 70
    const std::string headers[] = {"Window", "In-sample P&L", "Out-of-sample P&L", "Efficiency"};
    paint_lab_table(painter, p, {0.0f, 0.0f}, cols, headers, 4, {}, std::nullopt);
    const auto texts = painter.of_kind(Kind::Text);
    ASSERT_EQ(texts.size(), 4u);
    for (std::size_t c = 0; c < texts.size(); ++c) {
        const float left = c == 0 ? 0.0f : cols.first + cols.other * float(c - 1);
        const float right = c == 0 ? cols.first : left + cols.other;
        EXPECT_GE(texts[c]->rect.min.x, left) << headers[c];
        EXPECT_LE(texts[c]->rect.max.x, right) << headers[c];
        if (c > 0) {
            EXPECT_LT(texts[c - 1]->rect.max.x, texts[c]->rect.min.x) << headers[c];
        }
    }
    EXPECT_TRUE(texts[2]->text.ends_with("\u2026")) << texts[2]->text;
}

// The portfolio's figures and headers are never the part that is cut: at
// any width of the view the columns take the widest of what they show, each
// text whole inside its own column, and the table scrolls sideways instead.
TEST(LabTableView, FiguresAndHeadersAreShownWholeAtEveryWidth) {
    const ThemePalette& p = testing_widgets::dark_palette();
    const std::string headers[] = {"Symbol", "Net profit", "Return", "Max drawdown", "Trades", "Profit factor"};
    const std::vector<LabTableRow> rows = {{{"NASDAQ:AAPL", p[kStrongText]},
                                            {"\u2212100.39 USD", p[kDown]},
                                            {"\u2212137.56 %", p[kDown]},
                                            {"136.87 %", p[kStrongText]},
                                            {"40", p[kStrongText]},
                                            {"0.41", p[kStrongText]}},
                                           {{"BINANCE:BTCUSDT", p[kStrongText]},
                                            {"+12,345.67 USDT", p[kUp]},
                                            {"+12.35 %", p[kUp]},
                                            {"8.02 %", p[kStrongText]},
                                            {"118", p[kStrongText]},
                                            {"1.87", p[kStrongText]}}};
    for (float available = 300.0f; available <= 1400.0f; available += 50.0f) {
        RecordingPainter painter;
        const LabTableColumns cols = lab_table_columns_for(painter, available, headers, 6, rows);
        paint_lab_table(painter, p, {0.0f, 0.0f}, cols, headers, 6, rows, std::nullopt);
        const auto texts = painter.of_kind(Kind::Text);
        ASSERT_EQ(texts.size(), 18u) << available;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::size_t c = i % 6;
            const auto [left, right] = cols.edges(c);
            EXPECT_FALSE(texts[i]->text.ends_with("\u2026")) << available << ": " << texts[i]->text << " is cut";
            EXPECT_GE(texts[i]->rect.min.x, left) << available << ": " << texts[i]->text;
            EXPECT_LE(texts[i]->rect.max.x, right) << available << ": " << texts[i]->text;
        }
    }
}

}  // namespace
}  // namespace orv::app
