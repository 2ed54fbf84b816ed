// libcurl opened with the first transfer instead of linked: it and the twenty
// libraries under it (HTTP/2, IDN, Kerberos, LDAP, SSH, GnuTLS, ...) cost
// every start of the program before its first line ran, a demo or a start
// without a connection as much as any. The functions of libcurl this program
// calls are defined here and forwarded to the library once it is open; the
// rest of the program calls them as it would the linked library. Without the
// library, a transfer cannot start and says so, as it does when libcurl
// cannot make a handle. A function of libcurl called anywhere and not defined
// here links the library again (and its start-up cost with it): define it
// here as the others are.
#include "base/opened_library.hpp"

#include <curl/curl.h>

#include <cstdarg>
#include <mutex>
#include <type_traits>

namespace {

struct CurlLibrary {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_reset) easy_reset = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_free) free = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
};

// Opened once, on the first call from any thread, and kept; null when the
// library or one of its functions is missing.
const CurlLibrary* curl_library() {
    static const CurlLibrary* const opened = []() -> const CurlLibrary* {
        orv::base::OpenedLibrary library("libcurl.so.4");
        static CurlLibrary lib;
        auto take = [&](auto& fn, const char* name) { library.take(fn, name); };
        take(lib.global_init, "curl_global_init");
        take(lib.easy_init, "curl_easy_init");
        take(lib.easy_reset, "curl_easy_reset");
        take(lib.easy_cleanup, "curl_easy_cleanup");
        take(lib.easy_perform, "curl_easy_perform");
        take(lib.easy_setopt, "curl_easy_setopt");
        take(lib.easy_getinfo, "curl_easy_getinfo");
        take(lib.easy_strerror, "curl_easy_strerror");
        take(lib.slist_append, "curl_slist_append");
        take(lib.slist_free_all, "curl_slist_free_all");
        take(lib.free, "curl_free");
        take(lib.url, "curl_url");
        take(lib.url_cleanup, "curl_url_cleanup");
        take(lib.url_set, "curl_url_set");
        take(lib.url_get, "curl_url_get");
        take(lib.multi_init, "curl_multi_init");
        take(lib.multi_cleanup, "curl_multi_cleanup");
        take(lib.multi_add_handle, "curl_multi_add_handle");
        take(lib.multi_remove_handle, "curl_multi_remove_handle");
        take(lib.multi_perform, "curl_multi_perform");
        take(lib.multi_poll, "curl_multi_poll");
        take(lib.multi_wakeup, "curl_multi_wakeup");
        take(lib.multi_info_read, "curl_multi_info_read");
        return library.complete() ? &lib : nullptr;
    }();
    return opened;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    const CurlLibrary* lib = curl_library();
    return lib ? lib->global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
    const CurlLibrary* lib = curl_library();
    return lib ? lib->easy_init() : nullptr;
}

// The calls below take what only the library made, so it is open.
void curl_easy_reset(CURL* handle) { curl_library()->easy_reset(handle); }
void curl_easy_cleanup(CURL* handle) {
    if (handle) curl_library()->easy_cleanup(handle);
}
CURLcode curl_easy_perform(CURL* handle) { return curl_library()->easy_perform(handle); }

// The name in parentheses keeps the library's type-checking macro of the
// same name out of the definition.
// An option's value is a long, a pointer (to data or to a function) or a
// curl_off_t, by the range its number lies in, as the library itself reads it.
CURLcode(curl_easy_setopt)(CURL* handle, CURLoption option, ...) {
    const CurlLibrary* lib = curl_library();
    if (!lib) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) result = lib->easy_setopt(handle, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT) result = lib->easy_setopt(handle, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T) result = lib->easy_setopt(handle, option, va_arg(args, void (*)()));
    else if (option < CURLOPTTYPE_BLOB) result = lib->easy_setopt(handle, option, va_arg(args, curl_off_t));
    else result = lib->easy_setopt(handle, option, va_arg(args, void*));
    va_end(args);
    return result;
}

// Every kind of information is written through a pointer the caller gives.
CURLcode(curl_easy_getinfo)(CURL* handle, CURLINFO info, ...) {
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);
    va_end(args);
    return curl_library()->easy_getinfo(handle, info, out);
}

const char* curl_easy_strerror(CURLcode code) {
    const CurlLibrary* lib = curl_library();
    return lib ? lib->easy_strerror(code) : "the network library (libcurl) could not be opened";
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
    const CurlLibrary* lib = curl_library();
    return lib ? lib->slist_append(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
    if (list) curl_library()->slist_free_all(list);
}

void curl_free(void* p) {
    if (p) curl_library()->free(p);
}

CURLU* curl_url(void) {
    const CurlLibrary* lib = curl_library();
    return lib ? lib->url() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
    if (handle) curl_library()->url_cleanup(handle);
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
    return curl_library()->url_set(handle, what, part, flags);
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
    return curl_library()->url_get(handle, what, part, flags);
}

CURLM* curl_multi_init(void) {
    const CurlLibrary* lib = curl_library();
    return lib ? lib->multi_init() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) { return multi ? curl_library()->multi_cleanup(multi) : CURLM_OK; }

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) { return curl_library()->multi_add_handle(multi, easy); }

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy) {
    return curl_library()->multi_remove_handle(multi, easy);
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) { return curl_library()->multi_perform(multi, running); }

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int extra_count, int timeout_ms,
                          int* ready) {
    return curl_library()->multi_poll(multi, extra, extra_count, timeout_ms, ready);
}

CURLMcode curl_multi_wakeup(CURLM* multi) { return curl_library()->multi_wakeup(multi); }

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) { return curl_library()->multi_info_read(multi, left); }

}  // extern "C"
