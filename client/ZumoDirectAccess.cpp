/*
 * Parses and writes the six-field CSV form of a direct-access entry: device, service, host, port,
 * enabled and caption. It also keeps a list of owned entries that is searched by device and
 * service. AddFromString drops lines whose enabled field cannot be read, and Assign copies each
 * entry of another list.
 */
#include "client/ZumoDirectAccess.h"

#include "common/CsvList.h"
#include "common/TextUtils.h"

// FPort starts at 0 here, so a line with the wrong field count leaves port 0 and AOk true. Fields
// are copied only after the enabled field parses, so a failed line leaves every field at its
// default.
TZumoDirectAccess::TZumoDirectAccess(const QString& ADataStr, bool* AOk) : FPort(0) {
    if (AOk)
        *AOk = true;
    TCsvList fields(u',', u'"');
    fields.SetCsvText(ADataStr);
    if (fields.size() != 6)
        return;
    bool enabled = false;
    if (!TryStrToBool(fields[4], enabled)) {
        if (AOk)
            *AOk = false;
        return;
    }
    FDeviceId = fields[0];
    FServiceId = fields[1];
    FHost = fields[2];
    // An unreadable port falls back to 1000 without failing the line.
    if (!TryStrToInt(fields[3], FPort))
        FPort = 1000;
    FEnabled = enabled;
    FCaption = fields[5];
}

QString TZumoDirectAccess::DataToString() const {
    TCsvList fields(u',', u'"');
    // Same field order the constructor reads, so the text reads back into an equal entry.
    fields << FDeviceId << FServiceId << FHost << QString::number(FPort) << BoolToStr(FEnabled)
           << FCaption;
    return fields.CsvText();
}

bool TZumoDirectAccess::EnabledData() const {
    return FEnabled && StrIsNotNull(QStringList{FDeviceId, FServiceId, FHost}, true);
}

int TZumoDirectAccessList::AddFromString(const QString& S) {
    bool ok = true;
    auto entry = std::make_unique<TZumoDirectAccess>(S, &ok);
    if (!ok)
        return -1;
    push_back(std::move(entry));
    // The new entry is last, so its index is Count() - 1.
    return Count() - 1;
}

int TZumoDirectAccessList::Add(const TZumoDirectAccess& AEntry) {
    push_back(std::make_unique<TZumoDirectAccess>(AEntry));
    return Count() - 1;
}

int TZumoDirectAccessList::FindItemIndex(const QString& ADeviceId, const QString& AServiceId,
                                         bool AEnabledCheck) const {
    for (int i = 0; i < Count(); ++i) {
        const TZumoDirectAccess* e = Items(i);
        if (AEnabledCheck && !e->EnabledData())
            continue;
        if (e->ServiceId() == AServiceId && e->DeviceId() == ADeviceId)
            return i;
    }
    return -1;
}

void TZumoDirectAccessList::Assign(const TZumoDirectAccessList& AOther) {
    clear();
    for (const auto& e : AOther)
        Add(*e);
}
