/*
 * Keeps the settings file's secrets in the Secret Service through libsecret, falling back to the
 * settings file. Every public call first asks the session bus whether the service's name has an
 * owner right now. A keyring entry is named by two attributes built by TSecretName: the file's
 * absolute path and the lower-cased "section/key". Reads prefer a non-empty keyring value. Writes
 * that the keyring accepts delete the file's key, and writes it refuses stay in the file and raise
 * a notice, given once. OpenSecretStore moves secrets still in the file into the keyring.
 */
#include "client/ZumoSecretStore.h"

#include "common/IniFile.h"

#include <QFileInfo>
#include <mutex>

#include <libsecret/secret.h>

namespace {

const char* const kSecretService = "org.freedesktop.secrets";
// The secrets the settings file may hold, by section and key.
const std::pair<const char*, const char*> kSecrets[] = {{"Signin", "Valtoken"},
                                                        {"Proxy", "Password"}};

const SecretSchema* Schema() {
    // Two string attributes, with the list ended by a null-named entry.
    // SECRET_SCHEMA_DONT_MATCH_NAME is not set, so lookups also match this schema name.
    static const SecretSchema schema = {"org.zumoviewer.Secret",
                                        SECRET_SCHEMA_NONE,
                                        {{"settings", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// The two attributes that name a secret: the settings file (its absolute path) and the
// section and key it would have there.
struct TSecretName {
    QByteArray Settings;
    QByteArray Key;
    // The absolute path makes relative and absolute names of one file share entries. Lower-casing
    // maps "Signin"/"Valtoken" and "signin"/"VALTOKEN" alike to "signin/valtoken".
    TSecretName(const TIniFile& AIni, const QString& ASection, const QString& AKey)
        : Settings(QFileInfo(AIni.FileName()).absoluteFilePath().toUtf8()),
          Key((ASection + u'/' + AKey).toLower().toUtf8()) {}
};

std::mutex gNoticeMutex;
std::function<void(const QString&)> gNotice;
bool gNoticeGiven = false;

// The receiver is copied under the lock and called outside it, so it may itself call
// SetSecretFallbackNotice without deadlock. gNoticeGiven is set only when a receiver exists, so a
// fallback before one is set does not use up the single notice.
void GiveFallbackNotice() {
    std::function<void(const QString&)> notice;
    {
        const std::lock_guard lock(gNoticeMutex);
        if (gNoticeGiven || !gNotice)
            return;
        gNoticeGiven = true;
        notice = gNotice;
    }
    notice(SecretFallbackText());
}

bool NameHasOwner() {
    // No session bus: none is started for us (GLib would try to launch one on the X display).
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    // NameHasOwner asks the bus daemon about the current owner without activating the service; the
    // call waits at most 5000 ms. On a failed call, owned stays FALSE.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kSecretService), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_object_unref(bus);
    return owned;
}

// The keyring's value; false when the keyring could not be asked (true with an empty value when
// it holds none).
bool KeyringRead(const TSecretName& AName, QString& AValue) {
    GError* error = nullptr;
    gchar* value = secret_password_lookup_sync(Schema(), nullptr, &error, "settings",
                                               AName.Settings.constData(), "key",
                                               AName.Key.constData(), nullptr);
    // Any error means the keyring could not be asked; a null value without error means it holds no
    // entry.
    if (error) {
        g_error_free(error);
        return false;
    }
    AValue = value ? QString::fromUtf8(value) : QString();
    if (value)
        secret_password_free(value);
    return true;
}

bool KeyringWrite(const TSecretName& AName, const QString& AValue) {
    GError* error = nullptr;
    // The label shown in keyring tools, e.g. "Zumoviewer proxy/password".
    const QByteArray label = "Zumoviewer " + AName.Key;
    const QByteArray value = AValue.toUtf8();
    const gboolean stored = secret_password_store_sync(
        Schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value.constData(), nullptr, &error,
        "settings", AName.Settings.constData(), "key", AName.Key.constData(), nullptr);
    // The error detail is dropped; only whether the store succeeded is returned.
    g_clear_error(&error);
    return stored;
}

void KeyringClear(const TSecretName& AName) {
    GError* error = nullptr;
    // A failure here is ignored; RemoveSecret deletes the file's key either way.
    secret_password_clear_sync(Schema(), nullptr, &error, "settings", AName.Settings.constData(),
                               "key", AName.Key.constData(), nullptr);
    g_clear_error(&error);
}

} // namespace

bool KeyringAvailable() {
    return NameHasOwner();
}

QString ReadSecret(const TIniFile& AIni, const QString& ASection, const QString& AKey,
                   const QString& ADefault) {
    // The file is read first in every case, so it is the answer whenever the keyring is absent,
    // fails, or holds an empty value.
    const QString inFile = AIni.ReadString(ASection, AKey, ADefault);
    QString value;
    if (KeyringAvailable() && KeyringRead(TSecretName(AIni, ASection, AKey), value) &&
        !value.isEmpty())
        return value;
    return inFile;
}

void WriteSecret(TIniFile& AIni, const QString& ASection, const QString& AKey,
                 const QString& AValue) {
    // An empty value is never stored: it clears both keyring and file.
    if (AValue.isEmpty()) {
        RemoveSecret(AIni, ASection, AKey);
        return;
    }
    if (KeyringAvailable() && KeyringWrite(TSecretName(AIni, ASection, AKey), AValue)) {
        // The key is deleted only after a successful store, so the secret is never left in neither
        // place.
        AIni.DeleteKey(ASection, AKey);
        return;
    }
    AIni.WriteString(ASection, AKey, AValue);
    GiveFallbackNotice();
}

void RemoveSecret(TIniFile& AIni, const QString& ASection, const QString& AKey) {
    if (KeyringAvailable())
        KeyringClear(TSecretName(AIni, ASection, AKey));
    AIni.DeleteKey(ASection, AKey);
}

bool OpenSecretStore(const QString& AIniFileName) {
    TIniFile ini(AIniFileName);
    if (!KeyringAvailable())
        return true;
    QString unused;
    // This probe read makes a locked keyring prompt now. A failed read leaves the file as it is
    // and still counts as success.
    if (!KeyringRead(TSecretName(ini, QStringLiteral("Signin"), QStringLiteral("Valtoken")),
                     unused))
        return true; // it does not answer (or stays locked): the file keeps what it has
    bool changed = false;
    for (const auto& [sectionName, keyName] : kSecrets) {
        const QString section = QLatin1String(sectionName);
        const QString key = QLatin1String(keyName);
        const QString value = ini.ReadString(section, key, QString());
        if (value.isEmpty())
            continue;
        // A key is deleted from the file only when its keyring write succeeded; others stay in the
        // file.
        if (KeyringWrite(TSecretName(ini, section, key), value)) {
            ini.DeleteKey(section, key);
            changed = true;
        }
    }
    // The file is written only if some key moved.
    return !changed || ini.UpdateFile();
}

void SetSecretFallbackNotice(std::function<void(const QString& AText)> ANotice) {
    const std::lock_guard lock(gNoticeMutex);
    gNotice = std::move(ANotice);
}

QString SecretFallbackText() {
    return QStringLiteral("No keyring (Secret Service) runs: the session token and the proxy "
                          "password stay in the settings file, as before.");
}
