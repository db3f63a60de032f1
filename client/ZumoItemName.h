#pragma once
// The service's rules for the name of a folder or file it makes or renames, checked before the
// request goes out, so that a dialog can say why a name will not do instead of sending it.
#include <QString>
#include <cstdint>
#include <optional>

enum TZumoNameFault : std::uint8_t {
    nfEmpty,    // no name at all
    nfSlash,    // holds "/", which separates folders
    nfControl,  // holds a control character (below U+0020, or U+007F)
    nfTooLong,  // longer than 255 bytes in UTF-8
    nfOnlyDots, // nothing but full stops: ".", "..", "..." and so on
};

// Longest name the service takes, in bytes of UTF-8.
constexpr qsizetype kZumoNameMaxBytes = 255;

// Why the service would refuse AName, exactly as it would be sent, as the name of a new or
// renamed item; none when the name will do. The first fault in the order above is named.
std::optional<TZumoNameFault> ZumoNameFault(const QString& AName);
