// The saved form of `Symbol`.
#include "core/symbol_doc.hpp"

namespace orv::core {
namespace {

using namespace base::json;

constexpr std::string_view asset_class_names[] = {"Crypto", "Stock", "Fund", "Index", "Forex", "Futures", "Commodity"};

// Written as null when not finite; reading that null as the default keeps
// the document readable.
bool read_tick_size(Reader& r, Symbol& s) { return read_f64_or(r, s.tick_size, 0.01); }
bool read_min_qty(Reader& r, Symbol& s) { return read_f64_or(r, s.min_qty, 0.0); }
void write_tick_size(Writer& w, const Symbol& s) { w.f64(s.tick_size); }
void write_min_qty(Writer& w, const Symbol& s) { w.f64(s.min_qty); }

constexpr Field<Symbol> symbol_fields[] = {
    field<&Symbol::id>("id"),
    field<&Symbol::description>("description"),
    field<&Symbol::kind>("kind"),
    field<&Symbol::currency>("currency"),
    {"tick_size", read_tick_size, write_tick_size, Need::Required},
    {"min_qty", read_min_qty, write_min_qty, Need::Default},
    field<&Symbol::timezone>("timezone", Need::Default),
};
constexpr Record<Symbol> symbol_record{"struct Symbol", symbol_fields};

}  // namespace

std::span<const std::string_view> variant_names(AssetClass) { return asset_class_names; }

bool read_json(Reader& r, Symbol& s) {
    s = Symbol{};  // `min_qty` 0 and `timezone` "UTC" when absent
    // A stored zone is kept: it is the one the record's source gave, and the
    // one its bars, alerts and drawings were read in.
    return read_record(r, s, symbol_record);
}

void write_json(Writer& w, const Symbol& s) { write_record(w, s, symbol_record); }

std::string symbol_to_json(const Symbol& s) { return to_json(s); }

base::Result<Symbol> read_symbol(std::string_view text) { return from_json<Symbol>(text); }

}  // namespace orv::core
