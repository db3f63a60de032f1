#include "client/ZumoFileSystem4.h"

#include "client/WebRequest.h"

QString TZumoFileSystem4::GetApiUrl(const TZumoItem* AItem, bool AForceSSL) const {
    QString url = QStringLiteral("http://") + DefaultHost() + QStringLiteral("/svc/api/");
    if (AItem) {
        const int index =
            FDirectAccessEnabled
                ? FDirectAccessList.FindItemIndex(AItem->DeviceId, AItem->ServiceId, true)
                : -1;
        if (index >= 0) {
            const TZumoDirectAccess* entry = FDirectAccessList.Items(index);
            url = QStringLiteral("http://") + entry->Host() + u':' +
                  QString::number(entry->Port()) + QStringLiteral("/svc/xpl/") +
                  entry->ServiceId() + QStringLiteral("/api/");
        } else if (!AItem->ApiUrl.isEmpty()) {
            url = AItem->ApiUrl;
        }
    }
    if (FFullSSL || AForceSSL) {
        const qsizetype at = url.indexOf(QStringLiteral("http://"), 0, Qt::CaseInsensitive);
        if (at >= 0)
            url.replace(at, 7, QStringLiteral("https://"));
    }
    if (!url.endsWith(u'/'))
        url += u'/';
    return url;
}
