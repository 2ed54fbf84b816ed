#include "platform/credentials.hpp"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.hpp"

namespace orv::platform {

std::string platform_failure_text(std::string_view detail) {
    return "Platform secure storage failure: " + std::string(detail);
}

std::string store_unreachable_text(std::string_view detail) {
    return "Couldn't access platform secure storage: " + std::string(detail);
}

// ---- In memory ----

std::expected<std::optional<std::string>, std::string> MemoryCredentialStore::read(std::string_view service,
                                                                                   std::string_view entry) {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
    auto it = entries_.find({std::string(service), std::string(entry)});
    if (it == entries_.end()) return std::optional<std::string>{};
    return std::optional<std::string>(it->second);
}

std::expected<void, std::string> MemoryCredentialStore::write(std::string_view service, std::string_view entry,
                                                              std::string_view secret) {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
    entries_[{std::string(service), std::string(entry)}] = std::string(secret);
    return {};
}

std::expected<void, std::string> MemoryCredentialStore::remove(std::string_view service, std::string_view entry) {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
    entries_.erase({std::string(service), std::string(entry)});
    return {};
}

void MemoryCredentialStore::fail_with(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(text);
}

// ---- No store ----

namespace {

class UnavailableStore final : public CredentialStore {
public:
    explicit UnavailableStore(std::string detail) : text_(store_unreachable_text(detail)) {}
    std::expected<std::optional<std::string>, std::string> read(std::string_view, std::string_view) override {
        return std::unexpected(text_);
    }
    std::expected<void, std::string> write(std::string_view, std::string_view, std::string_view) override {
        return std::unexpected(text_);
    }
    std::expected<void, std::string> remove(std::string_view, std::string_view) override {
        return std::unexpected(text_);
    }

private:
    std::string text_;
};

// ---- Secret Service through libsecret ----
//
// libsecret is opened at run time so that a machine without it (or without a
// session bus) simply has no credential store. The declarations below are the
// library's stable C interface.

struct GErrorC {
    std::uint32_t domain;
    int code;
    char* message;
};
struct SecretSchemaAttributeC {
    const char* name;
    int type;  // 0: string
};
struct SecretSchemaC {
    const char* name;
    int flags;
    SecretSchemaAttributeC attributes[32];
    int reserved;
    void* reserved1;
    void* reserved2;
    void* reserved3;
    void* reserved4;
    void* reserved5;
    void* reserved6;
    void* reserved7;
};

using LookupFn = char* (*)(const SecretSchemaC*, void*, GErrorC**, ...);
using StoreFn = int (*)(const SecretSchemaC*, const char*, const char*, const char*, void*, GErrorC**, ...);
using ClearFn = int (*)(const SecretSchemaC*, void*, GErrorC**, ...);
using FreeFn = void (*)(char*);
using ErrorFreeFn = void (*)(GErrorC*);

struct Libsecret {
    LookupFn lookup = nullptr;
    StoreFn store = nullptr;
    ClearFn clear = nullptr;
    FreeFn free_password = nullptr;
    ErrorFreeFn free_error = nullptr;
};

// The schema all entries use: the service name and the entry name.
const SecretSchemaC schema = {"org.orvantis.Credential",
                              0,
                              {{"service", 0}, {"account", 0}, {nullptr, 0}},
                              0,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};

std::optional<Libsecret> load_libsecret() {
    void* lib = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return std::nullopt;
    Libsecret s;
    s.lookup = reinterpret_cast<LookupFn>(::dlsym(lib, "secret_password_lookup_sync"));
    s.store = reinterpret_cast<StoreFn>(::dlsym(lib, "secret_password_store_sync"));
    s.clear = reinterpret_cast<ClearFn>(::dlsym(lib, "secret_password_clear_sync"));
    s.free_password = reinterpret_cast<FreeFn>(::dlsym(lib, "secret_password_free"));
    s.free_error = reinterpret_cast<ErrorFreeFn>(::dlsym(lib, "g_error_free"));
    if (!s.lookup || !s.store || !s.clear || !s.free_password || !s.free_error) return std::nullopt;
    return s;  // the library stays loaded for the life of the process
}

class SecretServiceStore final : public CredentialStore {
public:
    explicit SecretServiceStore(Libsecret lib) : lib_(lib) {}

    std::expected<std::optional<std::string>, std::string> read(std::string_view service,
                                                                std::string_view entry) override {
        const std::string svc(service), name(entry);
        GErrorC* err = nullptr;
        char* found = lib_.lookup(&schema, nullptr, &err, "service", svc.c_str(), "account", name.c_str(), nullptr);
        if (err) return std::unexpected(take_error(err));
        if (!found) return std::optional<std::string>{};
        std::string secret(found);
        lib_.free_password(found);
        if (!base::is_valid_utf8(secret)) return std::unexpected(std::string(not_utf8_text));
        return std::optional<std::string>(std::move(secret));
    }

    std::expected<void, std::string> write(std::string_view service, std::string_view entry,
                                           std::string_view secret) override {
        const std::string svc(service), name(entry), text(secret);
        const std::string label = name + "." + svc;
        GErrorC* err = nullptr;
        const int ok = lib_.store(&schema, "default", label.c_str(), text.c_str(), nullptr, &err, "service",
                                  svc.c_str(), "account", name.c_str(), nullptr);
        if (err) return std::unexpected(take_error(err));
        if (!ok) return std::unexpected(platform_failure_text("the keyring refused the secret"));
        return {};
    }

    std::expected<void, std::string> remove(std::string_view service, std::string_view entry) override {
        const std::string svc(service), name(entry);
        GErrorC* err = nullptr;
        lib_.clear(&schema, nullptr, &err, "service", svc.c_str(), "account", name.c_str(), nullptr);
        if (err) return std::unexpected(take_error(err));
        return {};  // nothing removed is success too
    }

private:
    std::string take_error(GErrorC* err) const {
        std::string text = platform_failure_text(err->message ? err->message : "unknown error");
        lib_.free_error(err);
        return text;
    }
    Libsecret lib_;
};

bool session_bus_present() {
    if (const char* addr = std::getenv("DBUS_SESSION_BUS_ADDRESS"); addr && *addr) return true;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        struct stat st {};
        return ::stat((std::string(run) + "/bus").c_str(), &st) == 0;
    }
    return false;
}

}  // namespace

std::unique_ptr<CredentialStore> make_unavailable_credential_store(std::string detail) {
    return std::make_unique<UnavailableStore>(std::move(detail));
}

std::unique_ptr<CredentialStore> open_system_credential_store() {
    if (const char* headless = std::getenv("ORVANTIS_HEADLESS"); headless != nullptr) {
        return make_unavailable_credential_store("no credential store in headless mode");
    }
    if (!session_bus_present()) return make_unavailable_credential_store("no session bus is running");
    auto lib = load_libsecret();
    if (!lib) return make_unavailable_credential_store("libsecret is not installed");
    auto store = std::make_unique<SecretServiceStore>(*lib);
    // A keyring must answer; an error here means no Secret Service is running.
    if (auto probe = store->read("orvantis", "orvantis-probe"); !probe) {
        std::string detail = probe.error();
        if (const auto prefix = platform_failure_text(""); detail.starts_with(prefix)) detail.erase(0, prefix.size());
        return make_unavailable_credential_store("no Secret Service keyring answered (" + detail + ")");
    }
    return store;
}

CredentialStore& system_credential_store() {
    static const std::unique_ptr<CredentialStore> store = open_system_credential_store();
    return *store;
}

}  // namespace orv::platform
