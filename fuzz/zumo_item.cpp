// Saved strings of items (list files, transfer-continue files, remembered selections): any line
// reads as an item, and what an item writes reads back to the same item. The first reading may
// lose what the line cannot carry; from then on the round trip is stable.
#include "fuzz/FuzzTargets.h"

#include "client/ZumoItem.h"

#include <QString>

int FuzzZumoItem(const uint8_t* AData, size_t ASize) {
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(AData), qsizetype(ASize));
    const TZumoItem first(line);
    const QString firstText = first.DataToString();
    FuzzCheck(!firstText.contains(u'\n') && !firstText.contains(u'\r'),
              "a saved string is one line");
    const TZumoItem second(firstText);
    const QString secondText = second.DataToString();
    const TZumoItem third(secondText);
    const QString thirdText = third.DataToString();
    FuzzCheck(secondText == thirdText, "the saved string reads back to the same item");
    FuzzCheck(second.ItemType == third.ItemType && second.ItemName == third.ItemName &&
                  second.Path == third.Path && second.CTime == third.CTime &&
                  second.Size == third.Size && second.Online == third.Online,
              "the fields survive the round trip");
    const TZumoItem copy(third);
    FuzzCheck(copy.DataToString() == thirdText, "a copy saves as its original");
    return 0;
}

#ifdef ZUMO_FUZZ_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    return FuzzZumoItem(AData, ASize);
}
#endif
