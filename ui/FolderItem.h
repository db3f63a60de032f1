#pragma once
// Whether a remote item is a folder that items can go into: a service or a directory.
#include "client/ZumoItem.h"

inline bool IsFolder(const TZumoItem* AItem) {
    return AItem && (AItem->ItemType == piService || AItem->ItemType == piDirectory);
}
