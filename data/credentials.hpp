// The data-provider keys and settings, kept process-wide for the data sources.
// Only the hub thread replaces them; any thread may read a copy.
#pragma once

#include <optional>
#include <string>

namespace orv::data {

struct ProviderCredentials {
    struct Alpaca {
        std::string key_id;
        std::string secret;
        bool sip = false;
        friend bool operator==(const Alpaca&, const Alpaca&) = default;
    };
    struct Oanda {
        std::string token;
        std::string account;
        bool live = false;
        friend bool operator==(const Oanda&, const Oanda&) = default;
    };
    struct Tastytrade {
        std::string client_secret;
        std::string refresh_token;
        bool sandbox = false;
        friend bool operator==(const Tastytrade&, const Tastytrade&) = default;
    };

    std::optional<Alpaca> alpaca;
    std::optional<Oanda> oanda;
    std::optional<std::string> upstox_token;
    std::optional<std::string> ibkr_url;
    std::optional<Tastytrade> tastytrade;

    friend bool operator==(const ProviderCredentials&, const ProviderCredentials&) = default;
};

// A copy of the current record (all groups absent until the hub stores one).
ProviderCredentials current_credentials();
void store_credentials(ProviderCredentials creds);

// The process-wide demo flag, recorded by whoever starts the hub.
bool demo_mode();
void set_demo_mode(bool demo);

}  // namespace orv::data
