#pragma once
// The transfer-continue file: the server-side copies that were being followed when the main
// window closed, to be followed again after the next sign-in. An ini file with one section
// "Transfer<n>" (n from 0) per copy: "SrcItem" and "DestItem" (saved strings of the items),
// "ProgressId" and "Move".
#include "client/ZumoItem.h"

#include <QString>
#include <vector>

class TZumoFileSystem4;

struct TZumoTransferContinueEntry {
    TZumoItem SrcItem;
    TZumoItem DestItem;
    QString ProgressId;
    bool Move = false;
};

// ApplicationDirectory, a separator, the MD5 of the signed-in e-mail address and ".transfer";
// empty while signed out.
QString TransferContinueFileName(const TZumoFileSystem4& AZumoFs);

// Writes section "Transfer<AIndex>" into the file (opened for this record; other sections stay).
bool WriteTransferContinueEntry(const QString& AFileName, int AIndex, const TZumoItem& ASrcItem,
                                const TZumoItem& ADestItem, const QString& AProgressId, bool AMove);

// The sections from "Transfer0" on, up to the first whose progress id is empty or whose source
// or destination has no item id.
std::vector<TZumoTransferContinueEntry> ReadTransferContinueFile(const QString& AFileName);

// Deletes the signed-in user's file if it exists; true when none is left.
bool DeleteTransferContinueFile(const TZumoFileSystem4& AZumoFs);
