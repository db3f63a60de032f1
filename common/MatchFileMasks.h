#pragma once
// File-name wildcard masks: "*" any run of characters, "?" one character, "[set]" one character
// of the set ("a-z" ranges, "!" first negates); letter case is ignored.
#include <QString>
#include <QStringList>

// Whether AName matches the wildcard pattern APattern. Without ASets a "[" is an ordinary
// character (the folder-search patterns know no sets). Iterative: any length is safe.
bool WildcardMatch(QStringView APattern, QStringView AName, bool ASets = true);

class TMatchFileMasks {
public:
    // Splits AMaskStr at every ";" (blanks stay part of a mask).
    explicit TMatchFileMasks(const QString& AMaskStr);

    // True when one of the masks is "*" or "*.*", or the name matches one of the masks.
    bool MatchMask(const QString& AFileName) const;
    bool IsFullMask() const { return FullMask; }

    QStringList MaskList;

private:
    bool FullMask = false;
};
