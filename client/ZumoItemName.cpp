/*
 * Checks a proposed item name and returns the first fault found: empty, a slash, a control
 * character, too many UTF-8 bytes, or only dots.
 */
#include "client/ZumoItemName.h"

std::optional<TZumoNameFault> ZumoNameFault(const QString& AName) {
    if (AName.isEmpty())
        return nfEmpty;
    bool onlyDots = true;
    for (const QChar c : AName) {
        if (c == u'/')
            return nfSlash;
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return nfControl;
        onlyDots = onlyDots && c == u'.';
    }
    if (AName.toUtf8().size() > kZumoNameMaxBytes)
        return nfTooLong;
    if (onlyDots)
        return nfOnlyDots;
    return std::nullopt;
}
