/*
 * Turns the service's JSON answers into item records. ReadZumoFileRecord fills the fields that
 * folder listings and single-item answers share. ParseZumoFolderPage adds each listed item's
 * parent, path and raw kind. ParseZumoDevices and ParseZumoServices build, from one "listDevices"
 * answer, the devices and the services of one device. Every parser appends to the caller's list
 * and leaves the items already there in place. Text that is no JSON object is reported as -1 or
 * false, while a missing array only adds nothing.
 */
#include "client/ZumoItemParse.h"

#include "common/TextUtils.h"

#include <vector>

namespace {

// Only "1" marks a directory; any other kind, including an empty or missing one, makes a file.
bool IsDirectoryType(const QString& AType) {
    return AType.compare(QLatin1String("1"), Qt::CaseInsensitive) == 0;
}

// Any text TryStrToInt64 rejects, including an empty side, gives 0, so a broken side of "space"
// reads as 0 bytes.
qint64 ToInt64OrZero(const QString& AText) {
    qint64 value = 0;
    return TryStrToInt64(AText, value) ? value : 0;
}

} // namespace

void ReadZumoFileRecord(const TZumoJsonTree& ARecord, const TZumoItem& AOwner, TDateTime AReadTime,
                        bool AComposeName, TZumoItem& AItem) {
    const QString name = ARecord.Value(QStringLiteral("filename"), QString());
    // Listings pass true and get the composed form; single-item answers from the operations pass
    // false and keep the name exactly as sent.
    AItem.ItemName = AComposeName ? UnicodeCompositionStr(name) : name;
    AItem.ItemId = ARecord.Value(QStringLiteral("fileid"), QString());
    AItem.ServiceId = AOwner.ServiceId;
    AItem.DeviceId = AOwner.DeviceId;
    AItem.DeviceVersion = AOwner.DeviceVersion;
    AItem.ApiUrl = AOwner.ApiUrl;
    AItem.ThumbnailId = ARecord.Value(QStringLiteral("thumbnail"), QString());
    AItem.PreviewId = ARecord.Value(QStringLiteral("preview"), QString());
    AItem.Size = ARecord.ValueInt64(QStringLiteral("size"), 0);
    // One buffer serves the three times in turn; each ValueIn overwrites it, and each view is
    // converted before the next call.
    TZumoJsonTree::TShortText time;
    AItem.CTime = ZumoTimeToDateTime(ARecord.ValueIn(QStringLiteral("ctime"), time));
    AItem.MTime = ZumoTimeToDateTime(ARecord.ValueIn(QStringLiteral("mtime"), time));
    AItem.OrigTime = ZumoTimeToDateTime(ARecord.ValueIn(QStringLiteral("origtime"), time));
    AItem.ItemType =
        IsDirectoryType(ARecord.Value(QStringLiteral("type"), QString())) ? piDirectory : piFile;
    AItem.ReadDateTime = AReadTime;
}

int ParseZumoFolderPage(const QString& AText, const TZumoItem& AParent, TDateTime AReadTime,
                        TZumoItemList& AList) {
    TZumoJsonTree answer(AText);
    // -1 tells unreadable text apart from a readable page whose "totalcount" is 0 or missing.
    if (!answer.IsObject())
        return -1;
    const int total = answer.ValueInt(QStringLiteral("totalcount"), 0);
    TZumoJsonTree* files = answer.SubItems(QStringLiteral("files"));
    // A page without a "files" array still reports its total and adds no item.
    if (!files || !files->IsArray())
        return total;
    // Made once and shared by every item of the page.
    const QString path = AParent.Path + u'/' + AParent.ItemName;
    // The kinds of the records ("0", "1"): one shared text per kind, not one per item. A few
    // kinds are kept (a linear search, cheaper than hashing here); any further one is unshared.
    std::vector<QString> kinds;
    const auto sharedKind = [&kinds](const QString& AKind) {
        for (const QString& kind : kinds)
            if (kind == AKind)
                return kind;
        // Only the first four distinct kinds are kept. Returning the kept copy lets equal texts
        // share one implicitly shared QString: a page of 500 files and 20 folders keeps two kinds,
        // and all 520 items share them.
        if (kinds.size() < 4)
            kinds.push_back(AKind);
        return AKind;
    };
    const int count = files->Count();
    for (int i = 0; i < count; ++i) {
        const TJsonNode* node = files->ObjectType(i);
        // Array elements that are not objects are skipped, so the list can hold fewer items than
        // the page has elements.
        if (!node || !node->IsObject())
            continue;
        // Wraps the element without owning it; the node lives in the document of answer, which
        // outlives the loop.
        const TZumoJsonTree record(node);
        auto item = std::make_unique<TZumoItem>();
        ReadZumoFileRecord(record, AParent, AReadTime, true, *item);
        item->OnLan = AParent.OnLan;
        // The parent id comes from the listed folder, not from the record.
        item->ParentId = AParent.ItemId;
        item->Path = path;
        item->TypeStr = sharedKind(record.Value(QStringLiteral("type"), QString()));
        AList.Add(std::move(item));
    }
    return total;
}

void ParseZumoSpace(const QString& ASpace, qint64& AFree, qint64& ATotal) {
    // For "1000/5000", free is 1000 and total is 5000. For "x/5000", free is 0 and total is 5000.
    // For "5000", with no slash, both are 0.
    const qsizetype slash = ASpace.indexOf(u'/');
    if (slash < 0) {
        AFree = 0;
        ATotal = 0;
        return;
    }
    AFree = ToInt64OrZero(ASpace.left(slash));
    // Everything after the first slash is the total, so "1/2/3" gives a total of 0, because "2/3"
    // does not parse.
    ATotal = ToInt64OrZero(ASpace.mid(slash + 1));
}

bool ParseZumoDevices(const QString& AText, TDateTime AReadTime, TZumoItemList& AList) {
    TZumoJsonTree answer(AText);
    if (!answer.IsObject())
        return false;
    TZumoJsonTree* devices = answer.SubItems(QStringLiteral("devices"));
    // An answer without a "devices" array still counts as read, with no device added.
    if (!devices || !devices->IsArray())
        return true;
    for (int i = 0; i < devices->Count(); ++i) {
        TZumoJsonTree* device = devices->SubItems(i);
        if (!device || !device->IsObject())
            continue;
        auto item = std::make_unique<TZumoItem>();
        item->ItemType = piDevice;
        item->ItemId = device->Value(QStringLiteral("deviceid"), QString());
        // A device's own id serves as both its item id and its device id.
        item->DeviceId = item->ItemId;
        item->ItemName = UnicodeCompositionStr(device->Value(QStringLiteral("name"), QString()));
        item->DeviceVersion = device->Value(QStringLiteral("version"), QString());
        item->TypeStr = device->Value(QStringLiteral("type"), QString());
        item->Path = QStringLiteral("/");
        const TZumoJsonTree* services = device->SubItems(QStringLiteral("services"));
        // A device is online when it lists at least one service; an absent or empty "services"
        // array makes it offline.
        item->Online = services && services->IsArray() && services->Count() > 0;
        item->ReadDateTime = AReadTime;
        AList.Add(std::move(item));
    }
    return true;
}

bool ParseZumoServices(const QString& AText, const TZumoItem& ADevice, TDateTime AReadTime,
                       TZumoItemList& AList) {
    TZumoJsonTree answer(AText);
    if (!answer.IsObject())
        return false;
    TZumoJsonTree* devices = answer.SubItems(QStringLiteral("devices"));
    if (!devices || !devices->IsArray())
        return true;
    for (int i = 0; i < devices->Count(); ++i) {
        TZumoJsonTree* device = devices->SubItems(i);
        // Only records whose "deviceid" equals ADevice's are read; if that id appears in several
        // records, the services of each are appended.
        if (!device || !device->IsObject() ||
            device->Value(QStringLiteral("deviceid"), QString()) != ADevice.DeviceId)
            continue;
        TZumoJsonTree* services = device->SubItems(QStringLiteral("services"));
        if (!services || !services->IsArray())
            continue;
        for (int k = 0; k < services->Count(); ++k) {
            const TZumoJsonTree* service = services->SubItems(k);
            if (!service || !service->IsObject())
                continue;
            auto item = std::make_unique<TZumoItem>();
            item->ItemType = piService;
            item->DeviceId = ADevice.DeviceId;
            item->ServiceId = service->Value(QStringLiteral("serviceid"), QString());
            item->ItemId = item->ServiceId;
            // Services hang below their device: the parent is the device's item id, and the path
            // is the device's name.
            item->ParentId = ADevice.ItemId;
            item->ItemName =
                UnicodeCompositionStr(service->Value(QStringLiteral("name"), QString()));
            item->ApiUrl = service->Value(QStringLiteral("apiurl"), QString());
            // Only the exact text "1" counts as a direct connection.
            item->OnLan = service->Value(QStringLiteral("onlan"), QString()) == u"1";
            item->DeviceVersion = ADevice.DeviceVersion;
            item->TypeStr = service->Value(QStringLiteral("type"), QString());
            item->Path = ADevice.ItemName;
            ParseZumoSpace(service->Value(QStringLiteral("space"), QString()), item->FreeSpace,
                           item->TotalSpace);
            // Size holds the used space: "1000/5000" gives 4000.
            item->Size = item->TotalSpace - item->FreeSpace;
            item->ReadDateTime = AReadTime;
            AList.Add(std::move(item));
        }
    }
    return true;
}
