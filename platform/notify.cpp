#include "platform/notify.hpp"

#include <libnotify/notify.h>

#include <mutex>

namespace orv::platform {

namespace {

// libnotify is initialised once per process; its own state is guarded here
// because the delivery thread and a test thread may both show notifications.
std::mutex g_notify_mutex;
std::string g_app_name;

}  // namespace

std::expected<void, std::string> show_notification(const DesktopNotification& n) {
    std::lock_guard lock(g_notify_mutex);
    if (!notify_is_initted() || g_app_name != n.app_name) {
        if (notify_is_initted()) notify_uninit();
        if (!notify_init(n.app_name.c_str())) return std::unexpected(std::string("the notification service is not available"));
        g_app_name = n.app_name;
    }
    NotifyNotification* note = notify_notification_new(n.summary.c_str(), n.body.c_str(), nullptr);
    if (note == nullptr) return std::unexpected(std::string("couldn't create a notification"));
    if (n.sound) notify_notification_set_hint(note, "sound-name", g_variant_new_string(n.sound->c_str()));
    if (n.identity) notify_notification_set_hint(note, "desktop-entry", g_variant_new_string(n.identity->c_str()));
    GError* error = nullptr;
    const bool shown = notify_notification_show(note, &error);
    std::string why;
    if (!shown) why = error != nullptr && error->message != nullptr ? error->message : "the notification was not shown";
    if (error != nullptr) g_error_free(error);
    g_object_unref(G_OBJECT(note));
    if (!shown) return std::unexpected(why);
    return {};
}

}  // namespace orv::platform
