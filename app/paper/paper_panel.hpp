// The Paper tab of the bottom panel: the order ticket at the left, then the
// account's panel (account bar, figures, positions, orders and history).
#pragma once

#include "app/open_requests.hpp"
#include "app/ui/painter.hpp"
#include "core/store_write.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orv::core {
struct Symbol;
}

namespace orv::app {

struct PanelEnv;
struct PaperContext;
struct PaperTicket;

inline constexpr float kPaperTicketWidth = 250.0f;

// The tab drawn and what its rows and buttons ask of the accounts carried
// out; the account dialog it asks for, which the caller opens.
std::optional<OpenRequest> paper_tab(core::StoreWrite can_write, const PaperContext& cx, PanelEnv& env, Rect region);
// The order ticket for the active chart's symbol, its order placed.
void paper_order_ticket(core::StoreWrite can_write, const PaperContext& cx, PanelEnv& env, Rect column);

// What the ticket reads and keeps: its fields, the paper status line (a
// refusal of its own order shows above the button, and goes once the user
// changes the order it refused), the symbol and its newest price.
struct PaperTicketContext {
    PaperTicket& ticket;
    std::string& status;
    const core::Symbol& symbol;
    std::optional<double> last;
};

// The ticket drawn; true when its order button asked for the order to be placed.
bool draw_paper_ticket(const PaperTicketContext& cx, PanelEnv& env, Rect column);
std::optional<OpenRequest> paper_panel(core::StoreWrite can_write, const PaperContext& cx, PanelEnv& env, Rect area);

// The ticket's defaults for a newly chosen type at last price `price`, and a
// bracket's default value (a take-profit 2 % and a stop-loss 1 % from the
// reference, mirrored for a sell); values are rounded to `tick` when above 0.
void ticket_type_defaults(PaperTicket& ticket, double price, double tick);
// Prices typed for another symbol are never offered for this one: after a
// symbol change they are set again from its last price (cleared, with the
// brackets off, when it has none yet).
void ticket_follow_symbol(PaperTicket& ticket, std::string_view symbol, std::optional<double> last, double tick);
// The prices the user has not set by hand follow the last price: the type's
// prices as a change of type sets them, a bracket that is on as ticking it
// does. Without a last price nothing changes.
void ticket_follow_market(PaperTicket& ticket, std::optional<double> last, double tick);
std::optional<double> ticket_bracket_default(const PaperTicket& ticket, bool take_profit,
                                             std::optional<double> last_price, double tick);

}  // namespace orv::app
