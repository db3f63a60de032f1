// Loading and saving the client's settings.
#include "client/WebRequest.h"
#include "client/ZumoBandwidth.h"
#include "client/ZumoFileSystem4.h"
#include "client/ZumoSecretStore.h"
#include "common/IniFile.h"

namespace {
const QString kProxy = QStringLiteral("Proxy");
const QString kNetwork = QStringLiteral("Network");
const QString kDownloadRange = QStringLiteral("DownloadRange");
const QString kUploadRange = QStringLiteral("UploadRange");
const QString kDownload = QStringLiteral("Download");
const QString kExtOptions = QStringLiteral("ExtOptions");
const QString kDirectAccess = QStringLiteral("DirectAccess");

// Each key's default is the value range already holds, so the caller presets the defaults before
// reading.
void ReadRange(const TIniFile& ini, const QString& section, TZumoRangeInfo& range) {
    range.MinSize = ini.ReadInteger(section, QStringLiteral("MinSize"), int(range.MinSize));
    range.SplitCount = ini.ReadInteger(section, QStringLiteral("SplitCount"), range.SplitCount);
    range.ExcludeZumoVersions =
        ini.ReadString(section, QStringLiteral("ExcludeZumoVersions"), range.ExcludeZumoVersions);
}

void WriteRange(TIniFile& ini, const QString& section, const TZumoRangeInfo& range, bool signedIn) {
    // Enabled is derived rather than stored from a field: SplitCount 3 while signed in writes
    // true, and SplitCount 1 or signed out writes false.
    ini.WriteBool(section, QStringLiteral("Enabled"), signedIn && range.SplitCount > 1);
    // Kept as a 32-bit number in the file.
    ini.WriteInteger(section, QStringLiteral("MinSize"), qint32(range.MinSize));
    ini.WriteInteger(section, QStringLiteral("SplitCount"), range.SplitCount);
    ini.WriteString(section, QStringLiteral("ExcludeZumoVersions"), range.ExcludeZumoVersions);
}
} // namespace

bool TZumoFileSystem4::LoadProperty() {
    const TIniFile ini(FIniFileName);
    // On a file that fails to load, every field keeps its current value.
    if (!ini.LoadOk())
        return false;

    FProxy.Host = ini.ReadString(kProxy, QStringLiteral("Host"), QString());
    FProxy.Port = ini.ReadInteger(kProxy, QStringLiteral("Port"), 8080);
    FProxy.User = ini.ReadString(kProxy, QStringLiteral("User"), QString());
    // The keyring's value when it holds one, else the file's, else empty.
    FProxy.Pass = ReadSecret(ini, kProxy, QStringLiteral("Password"));
    // A file flag of true without a host still leaves the proxy disabled.
    FProxy.Enabled =
        !FProxy.Host.isEmpty() && ini.ReadBool(kProxy, QStringLiteral("Enabled"), false);

    FMaxCount = ini.ReadInteger(kNetwork, QStringLiteral("MaxCount"), 100);
    FShowHidden = ini.ReadBool(kNetwork, QStringLiteral("ShowHidden"), false);
    FFullSSL = ini.ReadBool(kNetwork, QStringLiteral("FullSSL"), false);
    FUseStreamCache = ini.ReadBool(kNetwork, QStringLiteral("StreamCache"), true);
    FUseStreamCacheMaxSize =
        ini.ReadInteger(kNetwork, QStringLiteral("StreamCacheMaxSize"), 209715200);
    SetDefaultHost(
        ini.ReadString(kNetwork, QStringLiteral("DefaultHost"), QStringLiteral("127.0.0.1:47810")));
    SetUserAgent(ini.ReadString(kNetwork, QStringLiteral("UserAgent"),
                                QStringLiteral("Kelvosoft Zumoviewer 4")));
    SetRequestDeadline(ini.ReadInteger(kNetwork, QStringLiteral("RequestTimeout"), 60));
    // A private CA to trust beside the system's (the local service's own certificate).
    SetExtraCAFile(ini.ReadString(kNetwork, QStringLiteral("CAFile"), QString()));
    FCacheTime_Dir = ini.ReadFloat(kNetwork, QStringLiteral("CacheExpires"), 7.0);
    FCacheOnlyTime_Dir = ini.ReadFloat(kNetwork, QStringLiteral("TrustCache"), 10.0 / 86400);
    FCacheTime_File = ini.ReadFloat(kNetwork, QStringLiteral("FileCacheExpires"), 7.0);
    // A timetable that cannot be read limits nothing; the text stays for the user to correct.
    const QString limit = ini.ReadString(kNetwork, QStringLiteral("BandwidthLimit"), QString());
    // A failed parse leaves FBandwidthLimit and the schedule untouched. The raw text is kept here
    // and the schedule emptied, so SaveProperty writes the user's text back.
    if (!SetBandwidthLimit(limit)) {
        FBandwidthLimit = limit;
        Bandwidth().SetSchedule({});
    }

    // Fields are MinSize, SplitCount and ExcludeZumoVersions; they must be set before ReadRange,
    // which keeps them for missing keys.
    FDownloadRangeInfo = {1024000, 3, QString()};
    FUploadRangeInfo = {1024000, 1, QStringLiteral("LINUX GENERIC")};
    ReadRange(ini, kDownloadRange, FDownloadRangeInfo);
    ReadRange(ini, kUploadRange, FUploadRangeInfo);

    FDownloadMarge = ini.ReadBool(kDownload, QStringLiteral("Marge"), FDownloadMarge);
    FDownloadOverWriteTrash =
        ini.ReadBool(kDownload, QStringLiteral("MoveTrash"), FDownloadOverWriteTrash);

    FExtOptionList.append(ini.ReadSectionValues(kExtOptions));

    FDirectAccessEnabled =
        ini.ReadBool(kDirectAccess, QStringLiteral("Enabled"), FDirectAccessEnabled);
    // Entries are keyed "0", "1", "2"…; loading stops at the first missing or empty number, so a
    // gap hides all later entries.
    for (int i = 0;; ++i) {
        const QString text = ini.ReadString(kDirectAccess, QString::number(i), QString());
        if (text.isEmpty())
            break;
        // An entry that cannot be read is skipped alone; the rest still load.
        FDirectAccessList.AddFromString(text);
    }
    return true;
}

bool TZumoFileSystem4::SaveProperty() {
    // Opens the existing file, so keys this method does not write are kept when it is rewritten.
    TIniFile ini(FIniFileName);
    ini.WriteString(kProxy, QStringLiteral("Host"), FProxy.Host);
    ini.WriteInteger(kProxy, QStringLiteral("Port"), FProxy.Port);
    ini.WriteString(kProxy, QStringLiteral("User"), FProxy.User);
    // An empty password removes the secret. A stored one leaves the file's key deleted, and a
    // refused one is written to the file.
    WriteSecret(ini, kProxy, QStringLiteral("Password"), FProxy.Pass);
    // The same rule as LoadProperty: Enabled without a host is saved as false.
    ini.WriteBool(kProxy, QStringLiteral("Enabled"), FProxy.Enabled && !FProxy.Host.isEmpty());

    ini.WriteInteger(kNetwork, QStringLiteral("MaxCount"), FMaxCount);
    ini.WriteBool(kNetwork, QStringLiteral("ShowHidden"), FShowHidden);
    ini.WriteBool(kNetwork, QStringLiteral("FullSSL"), FFullSSL);
    ini.WriteBool(kNetwork, QStringLiteral("StreamCache"), FUseStreamCache);
    ini.WriteInteger(kNetwork, QStringLiteral("StreamCacheMaxSize"),
                     qint32(FUseStreamCacheMaxSize));
    ini.WriteFloat(kNetwork, QStringLiteral("CacheExpires"), FCacheTime_Dir);
    ini.WriteFloat(kNetwork, QStringLiteral("TrustCache"), FCacheOnlyTime_Dir);
    ini.WriteFloat(kNetwork, QStringLiteral("FileCacheExpires"), FCacheTime_File);
    ini.WriteString(kNetwork, QStringLiteral("BandwidthLimit"), BandwidthLimit());

    WriteRange(ini, kDownloadRange, FDownloadRangeInfo, Enabled());
    WriteRange(ini, kUploadRange, FUploadRangeInfo, Enabled());

    ini.WriteBool(kDownload, QStringLiteral("Marge"), FDownloadMarge);
    ini.WriteBool(kDownload, QStringLiteral("MoveTrash"), FDownloadOverWriteTrash);

    for (qsizetype i = FExtOptionList.size() - 1; i >= 0; --i) {
        const QString& line = FExtOptionList.at(i);
        ini.WriteString(kExtOptions, TStringListDef::NameOf(line), TStringListDef::ValueOf(line));
    }

    // Erased first so that numbers beyond the current count do not survive from a longer earlier
    // list. This keeps the numbering 0..Count-1 without gaps, as LoadProperty needs.
    ini.EraseSection(kDirectAccess);
    ini.WriteBool(kDirectAccess, QStringLiteral("Enabled"), FDirectAccessEnabled);
    for (int i = FDirectAccessList.Count() - 1; i >= 0; --i)
        ini.WriteString(kDirectAccess, QString::number(i),
                        FDirectAccessList.Items(i)->DataToString());
    // Nothing reaches disk before this; its result is the method's result.
    return ini.UpdateFile();
}

bool TZumoFileSystem4::SetBandwidthLimit(const QString& AText, QString* AError) {
    TBandwidthSchedule schedule;
    QString error;
    // On failure nothing is changed, and AError, which may be null, receives the parser's text.
    if (!ParseBandwidthSchedule(AText, schedule, error)) {
        if (AError)
            *AError = error;
        return false;
    }
    // The simplified text is kept: runs of whitespace collapse to one space and the ends are
    // trimmed.
    WriteSetting(FBandwidthLimit, AText.simplified());
    Bandwidth().SetSchedule(std::move(schedule));
    return true;
}
