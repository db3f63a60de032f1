#pragma once
// Fills the place-holders of a message text, as the texts of the language file use them:
// "%s" takes the next value as text, "%d" the next value as a decimal number, "%%" gives "%".
// "%N:s" and "%N:d" take value N (zero-based) and the plain ones after it go on from N + 1, so a
// translation may put the values in another order. A place-holder without a value becomes empty
// and anything else after "%" is kept as written: a slip in a translation must not lose the text.
#include <QString>
#include <concepts>
#include <initializer_list>

class TFormatArg {
public:
    TFormatArg(const QString& AText) : FText(AText) {}
    TFormatArg(const char* AText) : FText(QString::fromUtf8(AText)) {}
    template <std::integral T> TFormatArg(T AValue) : FText(QString::number(AValue)) {}

    const QString& Text() const { return FText; }

private:
    QString FText;
};

QString FormatText(const QString& AFormat, std::initializer_list<TFormatArg> AArgs);
