/*
 * Converts between the file list's sort order and the signed integer stored in settings. The
 * reverse mapping falls back to the name order, so reading any stored code gives a usable order.
 */
#include "ui/SortCodes.h"

int SortTypeToSettingCode(TZumoSortType ASortType) {
    switch (ASortType) {
    case psNone:
        return 0;
    case psName:
        return 1;
    case psNameDesc:
        return -1;
    case psDate:
        return 2;
    case psDateDesc:
        return -2;
    case psSize:
        return 3;
    case psSizeDesc:
        return -3;
    case psType:
        return 4;
    case psTypeDesc:
        return -4;
    case psCreateDate:
    case psCreateDateDesc:
        return 1;
    }
    return 1;
}

TZumoSortType SettingCodeToSortType(int ACode) {
    switch (ACode) {
    case 0:
        return psNone;
    case -1:
        return psNameDesc;
    case 2:
        return psDate;
    case -2:
        return psDateDesc;
    case 3:
        return psSize;
    case -3:
        return psSizeDesc;
    case 4:
        return psType;
    case -4:
        return psTypeDesc;
    // Code 1 lands here too, as does any unknown code, so 1 and 99 both give psName.
    default:
        return psName;
    }
}
