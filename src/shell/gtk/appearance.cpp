// src/shell/gtk/appearance.cpp — org.freedesktop.appearance color-scheme → GTK.
#include "shell/gtk/appearance.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace shell::gtk {
namespace {

constexpr const char *kPortal = "org.freedesktop.portal.Desktop";
constexpr const char *kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char *kSettings = "org.freedesktop.portal.Settings";

// 1 means the user prefers dark; 0 (no preference) and 2 (prefers light) mean light.
void apply(GVariant *value) {
  // Older portals wrap the value in one more variant.
  GVariant *inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant *next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", g_variant_get_uint32(inner) == 1,
                 nullptr);
  }
  g_variant_unref(inner);
}

void on_changed(GDBusConnection *, const char *, const char *, const char *, const char *, GVariant *parameters,
                gpointer) {
  const char *scheme_namespace = nullptr;
  const char *key = nullptr;
  GVariant *value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &scheme_namespace, &key, &value);
  if (g_strcmp0(scheme_namespace, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0) {
    apply(value);
  }
  g_variant_unref(value);
}

void on_read(GObject *source, GAsyncResult *result, gpointer) {
  GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (!reply) return;
  GVariant *value = nullptr;
  g_variant_get(reply, "(v)", &value);
  apply(value);
  g_variant_unref(value);
  g_variant_unref(reply);
}

void on_bus(GObject *, GAsyncResult *result, gpointer) {
  GDBusConnection *bus = g_bus_get_finish(result, nullptr);
  if (!bus) return;
  g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPortalPath, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_changed, nullptr, nullptr);
  g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, "Read",
                         g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, on_read, nullptr);
  // The subscription lives as long as the process; so does the connection.
}

}  // namespace

void follow_system_appearance() {
  // Without a session bus GLib would try to start one through X11; there is nothing to follow then.
  const char *runtime = g_getenv("XDG_RUNTIME_DIR");
  g_autofree char *bus = runtime ? g_build_filename(runtime, "bus", nullptr) : nullptr;
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS") && !(bus && g_file_test(bus, G_FILE_TEST_EXISTS))) return;
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, nullptr);
}

}  // namespace shell::gtk
