#pragma once
// The file list's order as the settings file keeps it: the column's number, negative for the
// descending order. An order by creation time is not kept (it is written as the name order).
#include "client/ZumoItemList.h"

int SortTypeToSettingCode(TZumoSortType ASortType);
// Codes outside the table give the name order.
TZumoSortType SettingCodeToSortType(int ACode);
