// The ta.* members the interpreter may make itself (NumericCall): how each
// finds its call site's state and what one bar of it gives, which its
// family's handler calls too, so the two ways of making a call are one.
#pragma once

#include "pine/builtin_table.hpp"
#include "pine/natives/ta.hpp"

namespace orv::pine::detail {

// One bar of the averages that skip an na value (the average as it stands).
double sma_bar(TaSma& s, double x);
double ema_bar(series::EmaState& s, double x);
// ta.change: the change of x over `length` values (past holds the last
// `longest` + 1), and the length an argument gives (1 for na, 0 below 0).
Value change_of(std::deque<Value>& past, const Value& x, std::int64_t length, std::int64_t longest);
std::int64_t change_length(const Value& v);
// One bar of a crossing: whether a crossed over b (`over`) or under it.
bool cross_bar(TaCross& s, double a, double b, bool over, bool under);
// One bar of ta.macd: the line, the signal and the histogram.
void macd_bar(TaMacd& s, double x, double out[3]);
// One bar of ta.bb: the basis and the bands `mult` deviations away.
void bands_bar(TaBands& s, std::size_t length, double x, double mult, double out[3]);

extern const NumericCall kTaSmaCall, kTaEmaCall, kTaRmaCall, kTaWmaCall, kTaRsiCall, kTaStdevCall, kTaVarianceCall,
    kTaAtrCall, kTaHighestCall, kTaLowestCall, kTaChangeCall, kTaCrossoverCall, kTaCrossunderCall, kTaCrossCall,
    kTaMacdCall, kTaBbCall;

// The numeric call of member F, or none.
template <TaFn F>
constexpr const NumericCall* ta_numeric_call() {
    switch (F) {
        case TaFn::Sma: return &kTaSmaCall;
        case TaFn::Ema: return &kTaEmaCall;
        case TaFn::Rma: return &kTaRmaCall;
        case TaFn::Wma: return &kTaWmaCall;
        case TaFn::Rsi: return &kTaRsiCall;
        case TaFn::Stdev: return &kTaStdevCall;
        case TaFn::Variance: return &kTaVarianceCall;
        case TaFn::Atr: return &kTaAtrCall;
        case TaFn::Highest: return &kTaHighestCall;
        case TaFn::Lowest: return &kTaLowestCall;
        case TaFn::Change: return &kTaChangeCall;
        case TaFn::Crossover: return &kTaCrossoverCall;
        case TaFn::Crossunder: return &kTaCrossunderCall;
        case TaFn::Cross: return &kTaCrossCall;
        case TaFn::Macd: return &kTaMacdCall;
        case TaFn::Bb: return &kTaBbCall;
        default: return nullptr;
    }
}

}  // namespace orv::pine::detail
