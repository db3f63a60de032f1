// GIO's headers use names that Qt's keywords take, so no Qt header comes near this file.
#include "DesktopLaunch.h"

#include <gio/gdesktopappinfo.h>

namespace zumotest {

bool LaunchDesktopFile(const std::string& APath, std::string& AError) {
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(APath.c_str());
    if (!info) {
        AError = "not a launcher GIO can read";
        return false;
    }
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
    if (error) {
        AError = error->message;
        g_error_free(error);
    }
    g_object_unref(info);
    return launched;
}

} // namespace zumotest
