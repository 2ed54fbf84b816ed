#include "platform/notify.hpp"

#include "base/opened_library.hpp"

#include <libnotify/notify.h>

#include <mutex>
#include <type_traits>

namespace orv::platform {

namespace {

// libnotify is initialised once per process; its own state is guarded here
// because the delivery thread and a test thread may both show notifications.
std::mutex g_notify_mutex;
std::string g_app_name;

// libnotify is opened with the first notification instead of linked: it and
// the dozen libraries under it cost every start of the program and of the
// window-less alert process, most of which never show one.
struct NotifyLibrary {
    decltype(&notify_is_initted) is_initted = nullptr;
    decltype(&notify_init) init = nullptr;
    decltype(&notify_uninit) uninit = nullptr;
    decltype(&notify_notification_new) notification_new = nullptr;
    decltype(&notify_notification_set_hint) set_hint = nullptr;
    decltype(&notify_notification_show) show = nullptr;
    decltype(&g_variant_new_string) variant_string = nullptr;
    decltype(&g_error_free) error_free = nullptr;
    decltype(&g_object_unref) object_unref = nullptr;
};

// Opened once and kept; null when the library or a function of it is missing.
const NotifyLibrary* notify_library() {
    static const NotifyLibrary* const opened = []() -> const NotifyLibrary* {
        base::OpenedLibrary library("libnotify.so.4");
        static NotifyLibrary lib;
        auto take = [&](auto& fn, const char* name) { library.take(fn, name); };
        take(lib.is_initted, "notify_is_initted");
        take(lib.init, "notify_init");
        take(lib.uninit, "notify_uninit");
        take(lib.notification_new, "notify_notification_new");
        take(lib.set_hint, "notify_notification_set_hint");
        take(lib.show, "notify_notification_show");
        // GLib's, reached through libnotify's own dependencies.
        take(lib.variant_string, "g_variant_new_string");
        take(lib.error_free, "g_error_free");
        take(lib.object_unref, "g_object_unref");
        return library.complete() ? &lib : nullptr;
    }();
    return opened;
}

}  // namespace

std::expected<void, std::string> show_notification(const DesktopNotification& n) {
    std::lock_guard lock(g_notify_mutex);
    const NotifyLibrary* lib = notify_library();
    if (!lib) return std::unexpected(std::string("the notification service is not available"));
    if (!lib->is_initted() || g_app_name != n.app_name) {
        if (lib->is_initted()) lib->uninit();
        if (!lib->init(n.app_name.c_str()))
            return std::unexpected(std::string("the notification service is not available"));
        g_app_name = n.app_name;
    }
    NotifyNotification* note = lib->notification_new(n.summary.c_str(), n.body.c_str(), nullptr);
    if (note == nullptr) return std::unexpected(std::string("couldn't create a notification"));
    if (n.sound) lib->set_hint(note, "sound-name", lib->variant_string(n.sound->c_str()));
    if (n.identity) lib->set_hint(note, "desktop-entry", lib->variant_string(n.identity->c_str()));
    GError* error = nullptr;
    const bool shown = lib->show(note, &error);
    std::string why;
    if (!shown) why = error != nullptr && error->message != nullptr ? error->message : "the notification was not shown";
    if (error != nullptr) lib->error_free(error);
    lib->object_unref(note);
    if (!shown) return std::unexpected(why);
    return {};
}

}  // namespace orv::platform
