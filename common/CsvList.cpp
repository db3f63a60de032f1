/*
 * Turns the list into delimited text and back: CsvText quotes only the items that need it, and
 * SetCsvText scans character by character, undoing that quoting.
 */
#include "common/CsvList.h"

QString TCsvList::CsvText() const {
    // A lone empty item becomes two quote characters, unlike an empty list's empty text;
    // SetCsvText reads it back as one empty item.
    if (size() == 1 && first().isEmpty())
        return QString(2, FQuoteChar);
    QString result;
    for (qsizetype i = 0; i < size(); ++i) {
        if (i > 0)
            result += FDelimiter;
        const QString& item = at(i);
        if (item.contains(FDelimiter) || item.contains(FQuoteChar)) {
            QString inner = item;
            inner.replace(FQuoteChar, QString(2, FQuoteChar));
            result += FQuoteChar + inner + FQuoteChar;
        } else {
            result += item;
        }
    }
    return result;
}

void TCsvList::SetCsvText(const QString& AText) {
    clear();
    const qsizetype n = AText.size();
    // Empty text gives an empty list, not one empty item.
    if (n == 0)
        return;
    qsizetype i = 0;
    while (true) {
        QString item;
        if (i < n && AText[i] == FQuoteChar) {
            ++i;
            while (i < n) {
                if (AText[i] == FQuoteChar) {
                    // A doubled quote inside quotes stands for one; with quote " the text "a""b"
                    // gives a"b.
                    if (i + 1 < n && AText[i + 1] == FQuoteChar) {
                        item += FQuoteChar;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += AText[i++];
            }
        }
        // Text after a closing quote (or an unquoted item) runs to the next delimiter.
        while (i < n && AText[i] != FDelimiter)
            item += AText[i++];
        append(item);
        if (i >= n)
            break;
        ++i; // the delimiter; one at the very end adds a final empty item
        if (i == n) {
            append(QString());
            break;
        }
    }
}
