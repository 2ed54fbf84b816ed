// The saved form of the paper accounts.
#include "engine/paper/paper_doc.hpp"

#include "base/json_read.hpp"
#include "base/json_write.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace orv::engine {

using namespace base::json;

bool read_json(Reader& r, Kind& v);
void write_json(Writer& w, const Kind& v);
bool read_json(Reader& r, Position& v);
void write_json(Writer& w, const Position& v);
bool read_json(Reader& r, PaperOrder& v);
void write_json(Writer& w, const PaperOrder& v);
bool read_json(Reader& r, PaperFill& v);
void write_json(Writer& w, const PaperFill& v);
bool read_json(Reader& r, Account& v);
void write_json(Writer& w, const Account& v);
bool read_json(Reader& r, PaperSaved& v);
void write_json(Writer& w, const PaperSaved& v);

namespace {

constexpr std::array<std::string_view, 5> kind_names = {"Market", "Limit", "Stop", "StopLimit", "Trailing"};

struct StopLimitData {
    double stop = 0.0;
    double limit = 0.0;
    bool armed = false;
};
struct TrailingData {
    double offset = 0.0;
    double best = 0.0;
};
constexpr Field<StopLimitData> stop_limit_fields[] = {
    field<&StopLimitData::stop>("stop"),
    field<&StopLimitData::limit>("limit"),
    field<&StopLimitData::armed>("armed"),
};
constexpr Record<StopLimitData> stop_limit_record{"struct variant Kind::StopLimit", stop_limit_fields};
constexpr Field<TrailingData> trailing_fields[] = {
    field<&TrailingData::offset>("offset"),
    field<&TrailingData::best>("best"),
};
constexpr Record<TrailingData> trailing_record{"struct variant Kind::Trailing", trailing_fields};

constexpr Field<Position> position_fields[] = {
    field<&Position::symbol>("symbol"),
    field<&Position::qty>("qty"),
    field<&Position::avg>("avg"),
    field<&Position::opened>("opened"),
    field<&Position::currency>("currency", Need::Default),
};
constexpr Record<Position> position_record{"struct Position", position_fields};

constexpr Field<PaperOrder> order_fields[] = {
    field<&PaperOrder::id>("id"),
    field<&PaperOrder::symbol>("symbol"),
    field<&PaperOrder::buy>("buy"),
    field<&PaperOrder::qty>("qty"),
    field<&PaperOrder::kind>("kind"),
    field<&PaperOrder::take_profit>("take_profit", Need::Optional),
    field<&PaperOrder::stop_loss>("stop_loss", Need::Optional),
    field<&PaperOrder::oco>("oco", Need::Optional),
    field<&PaperOrder::reduce_only>("reduce_only"),
    field<&PaperOrder::placed>("placed"),
    field<&PaperOrder::currency>("currency", Need::Default),
};
constexpr Record<PaperOrder> order_record{"struct PaperOrder", order_fields};

constexpr Field<PaperFill> fill_fields[] = {
    field<&PaperFill::order>("order"),       field<&PaperFill::symbol>("symbol"),
    field<&PaperFill::buy>("buy"),           field<&PaperFill::qty>("qty"),
    field<&PaperFill::price>("price"),       field<&PaperFill::time>("time"),
    field<&PaperFill::realized>("realized"), field<&PaperFill::commission>("commission"),
};
constexpr Record<PaperFill> fill_record{"struct PaperFill", fill_fields};

constexpr Field<Account> account_fields[] = {
    field<&Account::name>("name", Need::Default),
    field<&Account::initial>("initial", Need::Default),
    field<&Account::balance>("balance", Need::Default),
    field<&Account::commission_pct>("commission_pct", Need::Default),
    field<&Account::slippage_pct>("slippage_pct", Need::Default),
    field<&Account::leverage>("leverage", Need::Default),
    field<&Account::currency>("currency", Need::Default),
    field<&Account::positions>("positions", Need::Default),
    field<&Account::orders>("orders", Need::Default),
    field<&Account::fills>("fills", Need::Default),
    field<&Account::next_id>("next_id", Need::Default),
};
constexpr Record<Account> account_record{"struct Account", account_fields};

constexpr Field<PaperSaved> saved_fields[] = {
    field<&PaperSaved::accounts>("accounts"),
    field<&PaperSaved::active>("active"),
};
constexpr Record<PaperSaved> saved_record{"struct Saved", saved_fields};

bool finite(double x) { return std::isfinite(x); }
bool finite_kind(const Kind& k) { return finite(k.stop) && finite(k.limit) && finite(k.offset) && finite(k.best); }
bool finite_order(const PaperOrder& o) {
    return finite(o.qty) && finite_kind(o.kind) && (!o.take_profit || finite(*o.take_profit)) &&
           (!o.stop_loss || finite(*o.stop_loss));
}
bool finite_position(const Position& p) { return finite(p.qty) && finite(p.avg); }
bool finite_fill(const PaperFill& f) {
    return finite(f.qty) && finite(f.price) && finite(f.realized) && finite(f.commission);
}
bool finite_account(const Account& a) {
    if (!finite(a.initial) || !finite(a.balance) || !finite(a.commission_pct) || !finite(a.slippage_pct) ||
        !finite(a.leverage))
        return false;
    return std::all_of(a.positions.begin(), a.positions.end(), finite_position) &&
           std::all_of(a.orders.begin(), a.orders.end(), finite_order) &&
           std::all_of(a.fills.begin(), a.fills.end(), finite_fill);
}

// A copy with every record that holds a non-finite number left out and each
// non-finite account figure back at its fresh value: the rest still saves.
Account finite_copy(const Account& a, std::size_t& dropped) {
    const Account fresh;
    Account c = a;
    auto mend = [](double& x, double fallback) {
        if (!finite(x)) x = fallback;
    };
    mend(c.initial, fresh.initial);
    mend(c.balance, c.initial);
    mend(c.commission_pct, 0.0);
    mend(c.slippage_pct, 0.0);
    mend(c.leverage, 1.0);
    dropped += std::erase_if(c.positions, [](const Position& p) { return !finite_position(p); });
    dropped += std::erase_if(c.orders, [](const PaperOrder& o) { return !finite_order(o); });
    dropped += std::erase_if(c.fills, [](const PaperFill& f) { return !finite_fill(f); });
    return c;
}

}  // namespace

bool read_json(Reader& r, Kind& v) {
    VariantTag tag;
    if (!begin_variant(r, kind_names, tag)) return false;
    v = Kind{};
    v.tag = static_cast<KindTag>(tag.index);
    if (!tag.object_form)
        return v.tag == KindTag::Market
                   ? true
                   : fail_unit_for_data(r, v.tag == KindTag::Limit || v.tag == KindTag::Stop ? "newtype" : "struct");
    bool ok = true;
    switch (v.tag) {
        case KindTag::Market: ok = r.read_unit(); break;
        case KindTag::Limit: ok = read_json(r, v.limit); break;
        case KindTag::Stop: ok = read_json(r, v.stop); break;
        case KindTag::StopLimit: {
            StopLimitData d;
            ok = read_record(r, d, stop_limit_record);
            v.stop = d.stop;
            v.limit = d.limit;
            v.armed = d.armed;
            break;
        }
        case KindTag::Trailing: {
            TrailingData d;
            ok = read_record(r, d, trailing_record);
            v.offset = d.offset;
            v.best = d.best;
            break;
        }
    }
    return ok && end_variant(r);
}

void write_json(Writer& w, const Kind& v) {
    if (v.tag == KindTag::Market) {
        w.string("Market");
        return;
    }
    w.begin_object();
    w.key(kind_names[static_cast<std::size_t>(v.tag)]);
    switch (v.tag) {
        case KindTag::Limit: w.f64(v.limit); break;
        case KindTag::Stop: w.f64(v.stop); break;
        case KindTag::StopLimit: write_record(w, StopLimitData{v.stop, v.limit, v.armed}, stop_limit_record); break;
        case KindTag::Trailing: write_record(w, TrailingData{v.offset, v.best}, trailing_record); break;
        case KindTag::Market: break;
    }
    w.end_object();
}

bool read_json(Reader& r, Position& v) { return read_record(r, v, position_record); }
void write_json(Writer& w, const Position& v) { write_record(w, v, position_record); }
bool read_json(Reader& r, PaperOrder& v) { return read_record(r, v, order_record); }
void write_json(Writer& w, const PaperOrder& v) { write_record(w, v, order_record); }
bool read_json(Reader& r, PaperFill& v) { return read_record(r, v, fill_record); }
void write_json(Writer& w, const PaperFill& v) { write_record(w, v, fill_record); }
bool read_json(Reader& r, Account& v) { return read_record(r, v, account_record); }
void write_json(Writer& w, const Account& v) { write_record(w, v, account_record); }
bool read_json(Reader& r, PaperSaved& v) { return read_record(r, v, saved_record); }
void write_json(Writer& w, const PaperSaved& v) { write_record(w, v, saved_record); }

std::string paper_accounts_json(const Account& active, std::span<const Account> others, std::size_t* dropped) {
    std::size_t left_out = 0;
    std::string out;
    Writer w(out);
    w.begin_object();
    w.key("accounts");
    w.begin_array();
    auto one = [&](const Account& a) {
        if (finite_account(a)) write_json(w, a);
        else write_json(w, finite_copy(a, left_out));
    };
    one(active);
    for (const Account& a : others) one(a);
    w.end_array();
    w.key("active");
    w.uint(0);
    w.end_object();
    if (dropped) *dropped = left_out;
    return out;
}

base::Result<PaperSaved> read_paper_saved(std::string_view text) { return from_json<PaperSaved>(text); }

base::Result<Account> read_paper_account(std::string_view text) { return from_json<Account>(text); }

LoadedPaper choose_paper_accounts(const base::Result<PaperSaved>* saved, const base::Result<Account>* single) {
    LoadedPaper out;
    if (saved && *saved && !(*saved)->accounts.empty()) {
        std::vector<Account> all = (*saved)->accounts;
        const std::size_t i = std::min<std::uint64_t>((*saved)->active, all.size() - 1);
        out.active = std::move(all[i]);
        all.erase(all.begin() + std::ptrdiff_t(i));
        out.others = std::move(all);
        return out;
    }
    if (single && *single) {
        out.active = **single;
        return out;
    }
    out.active = new_paper_account("Paper account", 100000.0);
    return out;
}

}  // namespace orv::engine
