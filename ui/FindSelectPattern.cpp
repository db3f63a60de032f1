/*
 * Works out the kind of a find-and-select pattern once, in the constructor, so that Matches only
 * switches on the stored kind. The stored state is a case-insensitive expression, a mask set or a
 * lowercased substring.
 */
#include "ui/FindSelectPattern.h"

#include "common/TextUtils.h"

TFindSelectPattern::TFindSelectPattern(const QString& APattern) : FText(TrimBlanks(APattern)) {
    // At least three characters are needed, so "//" stays a substring pattern; "/ab" gives the
    // expression "ab", and "/a/" gives "a".
    if (FText.size() >= 3 && FText.startsWith(u'/')) {
        FKind = fkRegularExpression;
        const QString body = FText.endsWith(u'/') ? FText.mid(1, FText.size() - 2) : FText.mid(1);
        FExpression.setPattern(body);
        FExpression.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
    } else if (FText.contains(u'*') || FText.contains(u'?')) {
        FKind = fkMask;
        FMasks.emplace(FText);
    } else {
        FText = FText.toLower();
    }
}

bool TFindSelectPattern::Matches(const QString& AName) const {
    switch (FKind) {
    case fkRegularExpression:
        // An expression that does not compile matches nothing.
        return FExpression.isValid() && FExpression.match(AName).hasMatch();
    case fkMask:
        return FMasks->MatchMask(AName);
    case fkSubstring:
        // An empty pattern, even after trimming, matches nothing rather than every name.
        return !FText.isEmpty() && AName.toLower().contains(FText);
    }
    return false;
}
