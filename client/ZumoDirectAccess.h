#pragma once
// Direct-access entries: API calls about one service of a device go to a host and port the user
// chose instead of the service's own API address.
#include <QString>
#include <memory>
#include <vector>

class TZumoDirectAccess {
public:
    TZumoDirectAccess() = default;
    // Read from the comma-separated text form; a line without exactly six fields gives an entry
    // with empty texts, port 0 and not enabled. AOk is false when the enabled field cannot be
    // read.
    explicit TZumoDirectAccess(const QString& ADataStr, bool* AOk = nullptr);
    TZumoDirectAccess(const TZumoDirectAccess&) = default;
    TZumoDirectAccess& operator=(const TZumoDirectAccess&) = default;
    virtual ~TZumoDirectAccess() = default;

    QString DataToString() const;

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& A) { FCaption = A; }
    const QString& DeviceId() const { return FDeviceId; }
    void SetDeviceId(const QString& A) { FDeviceId = A; }
    const QString& ServiceId() const { return FServiceId; }
    void SetServiceId(const QString& A) { FServiceId = A; }
    const QString& Host() const { return FHost; }
    void SetHost(const QString& A) { FHost = A; }
    int Port() const { return FPort; }
    void SetPort(int A) { FPort = A; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool A) { FEnabled = A; }
    // Switched on with device, service and host all given.
    bool EnabledData() const;

private:
    QString FCaption;
    QString FDeviceId;
    QString FServiceId;
    QString FHost;
    int FPort = 1000;
    bool FEnabled = false;
};

class TZumoDirectAccessList : public std::vector<std::unique_ptr<TZumoDirectAccess>> {
public:
    int Count() const { return int(size()); }
    TZumoDirectAccess* Items(int AIndex) const { return at(size_t(AIndex)).get(); }
    // Appends an entry read from its text form; -1 (nothing added) when its enabled field cannot
    // be read, so one bad line costs only itself.
    int AddFromString(const QString& S);
    int Add(const TZumoDirectAccess& AEntry);
    // First entry for the device and service (exact), skipping entries that are not complete and
    // switched on when AEnabledCheck; -1 when none.
    int FindItemIndex(const QString& ADeviceId, const QString& AServiceId,
                      bool AEnabledCheck) const;
    void Assign(const TZumoDirectAccessList& AOther);
};
