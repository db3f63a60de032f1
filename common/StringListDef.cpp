/*
 * Treats each entry of the list as a name=value line split at its first '='. Lookups scan from the
 * top for a name match that ignores letter case. Reads parse the value found with the TextUtils
 * parsers and give the default when the name is missing or the value does not parse. Writes
 * replace the first match in place or append a new line.
 */
#include "common/StringListDef.h"

#include "common/TextUtils.h"

QString TStringListDef::NameOf(const QString& ALine) {
    const qsizetype eq = ALine.indexOf(u'=');
    // The split is at the first '=', so "a=b=c" has the name "a" and the value "b=c"; a line
    // without '=' is all name, with an empty value.
    return eq < 0 ? ALine : ALine.left(eq);
}

QString TStringListDef::ValueOf(const QString& ALine) {
    const qsizetype eq = ALine.indexOf(u'=');
    return eq < 0 ? QString() : ALine.mid(eq + 1);
}

qsizetype TStringListDef::IndexOfName(const QString& AKey) const {
    for (qsizetype i = 0; i < size(); ++i) {
        const QString& line = at(i);
        const qsizetype eq = line.indexOf(u'=');
        // A line without '=' never matches here, even though NameOf returns the whole line for it.
        if (eq >= 0 && QStringView(line).left(eq).compare(AKey, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TStringListDef::ReadString(const QString& AKey, const QString& ADefault) const {
    const qsizetype i = IndexOfName(AKey);
    return i < 0 ? ADefault : ValueOf(at(i));
}

int TStringListDef::ReadInteger(const QString& AKey, int ADefault) const {
    int value = 0;
    // A missing name reads as empty text, which TryStrToInt rejects, so the default is returned.
    return TryStrToInt(ReadString(AKey, QString()), value) ? value : ADefault;
}

bool TStringListDef::ReadBool(const QString& AKey, bool ADefault) const {
    bool value = false;
    return TryStrToBool(ReadString(AKey, QString()), value) ? value : ADefault;
}

TDateTime TStringListDef::ReadDateTime(const QString& AKey, TDateTime ADefault) const {
    TDateTime value = 0;
    return TryStrToDateTime(ReadString(AKey, QString()), value) ? value : ADefault;
}

void TStringListDef::WriteString(const QString& AKey, const QString& AValue) {
    const qsizetype i = IndexOfName(AKey);
    // Only the first matching line is removed; a later duplicate then becomes the one that reads
    // find.
    if (AValue.isEmpty()) {
        if (i >= 0)
            removeAt(i);
        return;
    }
    // The name is stored with the caller's letter case, and a replaced line keeps its position in
    // the list.
    const QString line = AKey + u'=' + AValue;
    if (i >= 0)
        (*this)[i] = line;
    else
        append(line);
}

void TStringListDef::WriteInteger(const QString& AKey, int AValue) {
    WriteString(AKey, QString::number(AValue));
}

void TStringListDef::WriteBool(const QString& AKey, bool AValue) {
    WriteString(AKey, BoolToStr(AValue));
}

void TStringListDef::WriteDateTime(const QString& AKey, TDateTime AValue) {
    WriteString(AKey, DateTimeToFixedStr(AValue));
}

QString TStringListDef::StringsFromIndexDef(int I, const QString& ADefault) const {
    return (I < 0 || I >= size()) ? ADefault : at(I);
}
