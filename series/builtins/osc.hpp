// Oscillators drawn in a pane of their own: MACD, AO, RSI, the stochastics,
// CCI, momentum, rate of change, Williams %R (osc.cpp); UO, TSI, CMO, Fisher,
// PPO, KST (osc_momentum.cpp); Coppock, BBP, EFI, BOP, ATR, HV and the
// standard deviation (osc_volatility.cpp).
#pragma once

#include <memory>
#include <vector>

#include "series/study.hpp"

namespace orv::series {

std::unique_ptr<Study> macd_factory(const Inputs& inputs);
std::unique_ptr<Study> ao_factory(const Inputs& inputs);
std::unique_ptr<Study> rsi_factory(const Inputs& inputs);
std::unique_ptr<Study> stoch_factory(const Inputs& inputs);
std::unique_ptr<Study> stochrsi_factory(const Inputs& inputs);
std::unique_ptr<Study> cci_factory(const Inputs& inputs);
std::unique_ptr<Study> mom_factory(const Inputs& inputs);
std::unique_ptr<Study> roc_factory(const Inputs& inputs);
std::unique_ptr<Study> willr_factory(const Inputs& inputs);

std::unique_ptr<Study> uo_factory(const Inputs& inputs);
std::unique_ptr<Study> tsi_factory(const Inputs& inputs);
std::unique_ptr<Study> cmo_factory(const Inputs& inputs);
std::unique_ptr<Study> fisher_factory(const Inputs& inputs);
std::unique_ptr<Study> ppo_factory(const Inputs& inputs);
std::unique_ptr<Study> kst_factory(const Inputs& inputs);

std::unique_ptr<Study> coppock_factory(const Inputs& inputs);
std::unique_ptr<Study> bbp_factory(const Inputs& inputs);
std::unique_ptr<Study> efi_factory(const Inputs& inputs);
std::unique_ptr<Study> bop_factory(const Inputs& inputs);
std::unique_ptr<Study> atr_factory(const Inputs& inputs);
std::unique_ptr<Study> hv_factory(const Inputs& inputs);
std::unique_ptr<Study> stdev_factory(const Inputs& inputs);

void add_osc_rows(std::vector<BuiltinEntry>& rows);
void add_osc_momentum_rows(std::vector<BuiltinEntry>& rows);
void add_osc_volatility_rows(std::vector<BuiltinEntry>& rows);

}  // namespace orv::series
