#include "common/MatchFileMasks.h"

#include <QList>

namespace {

using TCodePoints = QList<uint>;

uint Fold(uint AChar) {
    return QChar::toCaseFolded(AChar);
}

// Index of the "]" that closes the set opened at AOpen, or -1 when there is none (then the "["
// is an ordinary character).
qsizetype SetEnd(const TCodePoints& APattern, qsizetype AOpen) {
    for (qsizetype i = AOpen + 1; i < APattern.size(); ++i)
        if (APattern[i] == u']')
            return i;
    return -1;
}

bool InSet(const TCodePoints& APattern, qsizetype ABegin, qsizetype AEnd, uint AChar) {
    bool negate = false;
    if (ABegin < AEnd && APattern[ABegin] == u'!') {
        negate = true;
        ++ABegin;
    }
    bool found = false;
    for (qsizetype i = ABegin; i < AEnd && !found; ++i) {
        if (i + 2 < AEnd && APattern[i + 1] == u'-') {
            const uint low = Fold(APattern[i]);
            const uint high = Fold(APattern[i + 2]);
            found = AChar >= low && AChar <= high;
            i += 2;
        } else {
            found = Fold(APattern[i]) == AChar;
        }
    }
    return found != negate;
}

// Matches the one-character element at AAt against AChar (already folded); on success sets
// ANext to the element after it.
bool MatchOne(const TCodePoints& APattern, qsizetype AAt, uint AChar, bool ASets,
              qsizetype& ANext) {
    const uint p = APattern[AAt];
    if (p == u'?') {
        ANext = AAt + 1;
        return true;
    }
    if (p == u'[' && ASets) {
        const qsizetype end = SetEnd(APattern, AAt);
        if (end >= 0) {
            ANext = end + 1;
            return InSet(APattern, AAt + 1, end, AChar);
        }
    }
    ANext = AAt + 1;
    return Fold(p) == AChar;
}

} // namespace

bool WildcardMatch(QStringView APattern, QStringView AName, bool ASets) {
    const TCodePoints pattern = APattern.toUcs4();
    const TCodePoints name = AName.toUcs4();
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype starP = -1; // element after the last "*" seen
    qsizetype starN = 0;  // name position that "*" was last tried to end at
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = ++p;
            starN = n;
            continue;
        }
        qsizetype next = 0;
        if (p < pattern.size() && MatchOne(pattern, p, Fold(name[n]), ASets, next)) {
            p = next;
            ++n;
            continue;
        }
        if (starP < 0)
            return false;
        // Let the last "*" swallow one more character and try again from there.
        p = starP;
        n = ++starN;
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

TMatchFileMasks::TMatchFileMasks(const QString& AMaskStr) {
    if (!AMaskStr.isEmpty())
        MaskList = AMaskStr.split(u';');
    for (const QString& mask : MaskList)
        if (mask == u"*.*" || mask == u"*")
            FullMask = true;
}

bool TMatchFileMasks::MatchMask(const QString& AFileName) const {
    if (FullMask)
        return true;
    for (const QString& mask : MaskList)
        if (WildcardMatch(mask, AFileName))
            return true;
    return false;
}
