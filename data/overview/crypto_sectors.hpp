// The crypto overview's sectors: nine named groups of base assets; every
// other coin is "Other".
#pragma once

#include <span>
#include <string_view>

namespace orv::data {

struct CryptoSector {
    std::string_view name;
    std::span<const std::string_view> bases;  // upper case; no base in two sectors or twice in one
};

std::span<const CryptoSector> crypto_sectors();
// The sector of an upper-case base, or "Other".
std::string_view crypto_sector_of(std::string_view base);

}  // namespace orv::data
