// The application's side of paper trading: reading and saving the accounts,
// the notice line, the currency of a symbol, the chart's paper lines and the
// requests the ticket, the panel and the chart hand over.
#pragma once

#include "app/paper/paper_account_form.hpp"
#include "app/paper/paper_state.hpp"
#include "app/workspace_writer.hpp"
#include "engine/paper/orders.hpp"
#include "core/store_write.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct Arrangement;
struct Chart;
struct ChartSlot;
struct HubEventsState;
struct NotesState;
struct WatchlistsState;
class WorkspaceWriter;

// What paper trading reads and keeps besides its own state: the workspace and
// its writer the accounts are saved with, the notices, and what gives a
// symbol its price, its currency and whether the program knows it (the
// active chart, the other charts, the live quotes and the watchlists).
struct PaperContext {
    PaperState& paper;
    core::Workspace& workspace;
    const std::unique_ptr<WorkspaceWriter>& writer;
    NotesState& notes;
    const Chart& chart;  // the active chart
    const std::vector<std::optional<ChartSlot>>& chart_slots;
    const HubEventsState& hub_state;
    const WatchlistsState& watchlists;
};

inline constexpr std::string_view kPaperAccountsKey = "paper_accounts";
inline constexpr std::string_view kPaperAccountKey = "paper_account";

// Reads the stored accounts (or the text on its way to the workspace) once at
// start; a stored document that does not read is kept aside before anything
// is saved, and the user is told.
void load_paper_accounts(core::StoreWrite can_write, const PaperContext& cx);
// Hands every account to the workspace writer. False when they couldn't be
// handed over or the newest save that came back was refused; the paper
// notice then says why.
bool paper_store_json(core::StoreWrite can_write, const PaperContext& cx);
// The writer's outcome of a save. A refusal keeps the accounts in memory,
// tells the user in the paper notice and a notice, and is tried again 5 s
// later or by the next save, whichever comes first.
void paper_accounts_written(const PaperContext& cx, const RowWritten& written,
                            std::chrono::steady_clock::time_point now);
// Hands the accounts over again once a refused save's retry time has come.
void paper_store_retry(core::StoreWrite can_write, const PaperContext& cx, std::chrono::steady_clock::time_point now);
// Sets the notice line and saves.
void paper_notice_and_save(core::StoreWrite can_write, const PaperContext& cx, std::string text);

// The currency of a symbol id: the chart's, a watchlist's, or its exchange's.
std::string symbol_currency(const Chart& chart, const WatchlistsState& watchlists, std::string_view symbol);

// The active account's lines for `chart`'s symbol: the position, then the
// working orders but market ones, each in its side's colour with a pill
// that closes it; an order's pill drags it to a new price. None while the
// chart replays, and none on a percent scale.
std::vector<PriceLine> paper_marks_for(const engine::Account& account, const Chart& chart, std::optional<double> price);
void paper_trade_marks(const PaperContext& cx);

// The three paper requests of the chart and the panel rows.
void paper_move_order(core::StoreWrite can_write, const PaperContext& cx, std::uint64_t id, double price);
void paper_cancel_order(core::StoreWrite can_write, const PaperContext& cx, std::uint64_t id);
// Closes the active account's position in `symbol` at its latest price.
void paper_close_position(core::StoreWrite can_write, const PaperContext& cx, std::string_view symbol);
// Places the ticket's order for the active chart's symbol.
void paper_place_ticket_order(core::StoreWrite can_write, const PaperContext& cx);
// Places an order on the account in use at the symbol's latest price, for a
// symbol the program knows (on a chart, in a watchlist, held or ordered):
// the ticket and the agent's paper tool both place through here, so a
// symbol, quantity or price is refused in the same words.
std::expected<std::uint64_t, std::string> place_paper_order_checked(const PaperContext& cx,
                                                                    const engine::OrderRequest& request);
engine::OrderRequest ticket_request(const PaperTicket& ticket, std::string symbol, std::string currency);

// Still pictures: the Paper tab after a market buy and a limit buy below the
// price with its take-profit, placed through the ticket as a user would.
void stage_paper_trades(core::StoreWrite can_write, const PaperContext& cx, Arrangement& arrangement);

// The account dialog: its working copy for a new account or the active
// one's settings, whether the active account may no longer change currency,
// and applying the copy.
PaperAccountForm paper_account_form(const PaperState& paper, bool is_new);
bool paper_currency_locked(const engine::Account& account);
// The account currencies the dialog lists; the empty one is each symbol's own.
inline constexpr std::string_view kPaperCurrencies[] = {"",    "USD", "INR", "EUR", "GBP", "JPY",
                                                        "AUD", "CAD", "CHF", "SGD", "HKD"};
// The ranges of the dialog's number fields. The starting capital's is what
// its drag covers; a typed capital is taken when it is above zero and not
// above the range's top.
struct PaperBounds {
    double min = 0.0;
    double max = 0.0;
};
inline constexpr PaperBounds kPaperCapitalBounds{1.0, 1e15};
inline constexpr PaperBounds kPaperCommissionBounds{0.0, 100.0};
inline constexpr PaperBounds kPaperSlippageBounds{0.0, 10.0};
inline constexpr PaperBounds kPaperLeverageBounds{1.0, 100.0};

// A cost or the leverage that the check held to its range.
struct PaperLimited {
    std::string_view field;  // "commission", "slippage" or "leverage"
    double asked = 0.0;
    double taken = 0.0;
    friend bool operator==(const PaperLimited&, const PaperLimited&) = default;
};
struct PaperAccountChecked {
    PaperAccountValues values;          // the costs and leverage within their ranges
    std::vector<PaperLimited> limited;  // what was changed to fit, in field order
};
enum class PaperAccountField : std::uint8_t { Currency, Capital };
struct PaperAccountRefusal {
    PaperAccountField field = PaperAccountField::Capital;
    std::string text;
    friend bool operator==(const PaperAccountRefusal&, const PaperAccountRefusal&) = default;
};
// The one check of an account's settings, which the account dialog and the
// agent's paper tool both go through: a currency the dialog does not list and
// a starting capital that is not above zero or beyond the field's top are
// refused; the costs and the leverage are held to their ranges, never refused.
std::expected<PaperAccountChecked, PaperAccountRefusal> check_paper_account(const PaperAccountValues& values);

// Applies the copy once the check takes it: what the check limited, or its refusal.
std::expected<std::vector<PaperLimited>, std::string> apply_paper_account_dialog(core::StoreWrite can_write,
                                                                                 const PaperContext& cx,
                                                                                 const PaperAccountForm& form);

// Account list operations.
void switch_paper_account(core::StoreWrite can_write, const PaperContext& cx, std::size_t index);
void delete_paper_account(core::StoreWrite can_write, const PaperContext& cx);
void reset_active_paper_account(core::StoreWrite can_write, const PaperContext& cx);

// The frame step: the paper accounts' orders against the latest prices, then
// the chart's lines. True when the symbols paper trading needs quoted
// changed, for the caller to ask the quotes again.
bool paper_trading_step(core::StoreWrite can_write, const PaperContext& cx);

}  // namespace orv::app
