#pragma once
// Items made from the service's answers: folder pages ("files"), single records ("file") and the
// device list with its services. Directory reading and the item operations share these.
#include "client/ZumoItemList.h"
#include "client/ZumoJsonTree.h"

// The fields every item built from a "files" or "file" record has: name, id, picture ids, size,
// times, kind and read time from the record; service, device, address and direct-connection
// fields from AOwner (the folder a listing came from, or the item an operation was about).
// AComposeName puts the name in composed form (listings do).
void ReadZumoFileRecord(const TZumoJsonTree& ARecord, const TZumoItem& AOwner, TDateTime AReadTime,
                        bool AComposeName, TZumoItem& AItem);

// Appends the items of one "listFiles" page read from folder AParent and returns its
// "totalcount" (0 when missing); -1 when the text is no JSON object (broken, or nested too deep).
int ParseZumoFolderPage(const QString& AText, const TZumoItem& AParent, TDateTime AReadTime,
                        TZumoItemList& AList);

// Appends the devices of a "listDevices" answer. False when the text is no JSON object.
bool ParseZumoDevices(const QString& AText, TDateTime AReadTime, TZumoItemList& AList);
// Appends the services of device ADevice from a "listDevices" answer. False when the text is no
// JSON object.
bool ParseZumoServices(const QString& AText, const TZumoItem& ADevice, TDateTime AReadTime,
                       TZumoItemList& AList);

// "free/total" of a service's "space": each side a 64-bit decimal, 0 when it does not parse;
// both 0 without "/".
void ParseZumoSpace(const QString& ASpace, qint64& AFree, qint64& ATotal);
