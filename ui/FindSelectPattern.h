#pragma once
// What find-and-select matches names against: a regular expression written between slashes
// ("/img\d+/", matched anywhere in the name without regard to case; the closing slash may be
// left out), file masks when the pattern holds "*" or "?", otherwise the pattern as a substring
// in any letter case. Blanks around the pattern do not count.
#include "common/MatchFileMasks.h"

#include <QRegularExpression>
#include <QString>
#include <optional>

class TFindSelectPattern {
public:
    explicit TFindSelectPattern(const QString& APattern);

    bool IsEmpty() const { return FText.isEmpty(); }
    bool Matches(const QString& AName) const;

private:
    enum TKind { fkRegularExpression, fkMask, fkSubstring };
    QString FText;
    TKind FKind = fkSubstring;
    QRegularExpression FExpression;
    std::optional<TMatchFileMasks> FMasks;
};
