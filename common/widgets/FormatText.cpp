/*
 * Scans the format once, copying characters to the result and putting the chosen argument's text
 * in place of each recognised place-holder. next holds the index that the following plain
 * place-holder takes.
 */
#include "common/widgets/FormatText.h"

#include <vector>

QString FormatText(const QString& AFormat, std::initializer_list<TFormatArg> AArgs) {
    const std::vector<TFormatArg> args(AArgs);
    QString result;
    // Reserves room for the format plus a guess of 16 characters per argument.
    result.reserve(AFormat.size() + 16 * qsizetype(args.size()));
    size_t next = 0;
    const qsizetype n = AFormat.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = AFormat.at(i);
        // A "%" at the very end is kept as written.
        if (c != u'%' || i + 1 >= n) {
            result += c;
            ++i;
            continue;
        }
        if (AFormat.at(i + 1) == u'%') {
            result += u'%';
            i += 2;
            continue;
        }
        // Optional "N:" index, then the conversion letter.
        qsizetype j = i + 1;
        size_t index = next;
        // Only ASCII digits count toward an index.
        while (j < n && AFormat.at(j).isDigit() && AFormat.at(j).unicode() < 128)
            ++j;
        if (j > i + 1) {
            // Digits without a colon leave the "%" as written, so "%5s" stays "%5s".
            if (j >= n || AFormat.at(j) != u':') {
                result += c;
                ++i;
                continue;
            }
            // "%1:s %s" with {"a", "b", "c"} gives "b", sets next to 2, then "%s" gives "c", for
            // the result "b c".
            index = AFormat.mid(i + 1, j - i - 1).toULongLong();
            ++j;
        }
        // Letter case is ignored. "s" and "d" act the same, because each argument already holds
        // its text.
        const QChar kind = j < n ? AFormat.at(j).toLower() : QChar();
        if (kind != u's' && kind != u'd') {
            result += c;
            ++i;
            continue;
        }
        // An index past the end of the arguments adds nothing, but next still moves on.
        if (index < args.size())
            result += args[index].Text();
        next = index + 1;
        i = j + 1;
    }
    return result;
}
