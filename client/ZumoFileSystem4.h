#pragma once
// The service client. Every part of the program reaches the service through the one object the
// main window creates.
#include "client/ZumoDirectAccess.h"
#include "client/ZumoItem.h"

#include <QString>

class TZumoFileSystem4 {
public:
    TZumoFileSystem4() = default;
    virtual ~TZumoFileSystem4() = default;
    TZumoFileSystem4(const TZumoFileSystem4&) = delete;
    TZumoFileSystem4& operator=(const TZumoFileSystem4&) = delete;

    // Base URL (ending in "/") for API calls about AItem (null: calls about no item); AForceSSL
    // (or the FullSSL setting) turns the first "http://" into "https://".
    QString GetApiUrl(const TZumoItem* AItem, bool AForceSSL) const;

    bool FullSSL() const { return FFullSSL; }
    void SetFullSSL(bool A) { FFullSSL = A; }
    bool DirectAccessEnabled() const { return FDirectAccessEnabled; }
    void SetDirectAccessEnabled(bool A) { FDirectAccessEnabled = A; }
    TZumoDirectAccessList& DirectAccessList() { return FDirectAccessList; }
    const TZumoDirectAccessList& DirectAccessList() const { return FDirectAccessList; }

protected:
    bool FFullSSL = false;
    bool FDirectAccessEnabled = false;
    TZumoDirectAccessList FDirectAccessList;
};
