// Delimited lists with "," and ";": any text splits into items, and the text of a list splits
// back into the same items.
#include "fuzz/FuzzTargets.h"

#include "common/CsvList.h"

int FuzzCsvList(const uint8_t* AData, size_t ASize) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    for (const QChar delimiter : {QChar(u','), QChar(u';')}) {
        TCsvList list(delimiter, u'"');
        list.SetCsvText(text);
        const QString written = list.CsvText();
        TCsvList again(delimiter, u'"');
        again.SetCsvText(written);
        FuzzCheck(again == static_cast<const QStringList&>(list),
                  "a list's text reads back to the same items");
        FuzzCheck(again.CsvText() == written, "the text of a list is stable");
    }
    return 0;
}

#ifdef ZUMO_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    return FuzzCsvList(AData, ASize);
}
#endif
