#pragma once
// A list of strings with a delimited text form: items joined by the delimiter, an item holding
// the delimiter or the quote character enclosed in quotes with inner quotes doubled. Only the
// delimiter separates items; blanks are ordinary characters.
#include <QString>
#include <QStringList>

class TCsvList : public QStringList {
public:
    TCsvList(QChar ADelimiter, QChar AQuoteChar) : FDelimiter(ADelimiter), FQuoteChar(AQuoteChar) {}

    QString CsvText() const;
    void SetCsvText(const QString& AText);

private:
    QChar FDelimiter;
    QChar FQuoteChar;
};
