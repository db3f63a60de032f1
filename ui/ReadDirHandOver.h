#pragma once
// Hands the client's directory-read events from the reading threads to the GUI thread and waits
// for the handler there, because the reading thread reads varCancel right after the call. The
// events of all reading threads are thus serialised on the GUI thread (TGuiHandOver).
//
// The event's list is the reading thread's own, handed over: the handler may take its items,
// which are then never copied (a folder of 100,000 items exists once). While the handler runs the
// reading thread waits, and afterwards it no longer looks at the list, so no item is touched by
// both threads. Before it waits, the reading thread makes the sort keys of the event's items, so
// that the collation of a large folder is done while its later pages are still being read. A
// cached listing, reported whole, is keyed page by page beside the reading thread as its pages
// are read.
#include "client/ZumoFileSystem4.h"
#include "client/ZumoSortKeys.h"

#include "ui/GuiHandOver.h"

#include <QObject>
#include <atomic>
#include <functional>

// The handler has the form of the client's event: AItemList (null when the event has none) holds
// the reported items, which the handler may take, and AKeys their sort keys (null when none were
// made), which it may take as well.
using TReadDirHandler = std::function<void(
    TZumoReadDirThread* ASender, bool AWebResult, bool AIsCache, const TZumoItem* AParentItem,
    TZumoItemList* AItemList, TZumoSortKeys* AKeys, int AOffset, int ATotalCount, bool& varCancel)>;

class TReadDirHandOver : public QObject {
    Q_OBJECT
public:
    // AHandler runs on the GUI thread (the thread of this object) for every event of AZumoFs.
    TReadDirHandOver(TZumoFileSystem4& AZumoFs, TReadDirHandler AHandler,
                     QObject* AParent = nullptr);

    // The event the client raises on its reading threads.
    TOnZumoReadDirectory Receiver();
    // The client's pages of a cached listing, whose keys are made while the next page is read.
    TOnZumoCachedPage CachedPageReceiver();

    // Stops handing over, tells every reading thread of the client to stop and waits until all
    // have ended. Call it on the GUI thread before the client is destroyed.
    void Close();
    bool Closed() const { return FGui.Closed(); }

    // The keys the reading threads make for the items from now on; none without a kind.
    void SetSortKeyKind(std::optional<TZumoSortKeyKind> AKind);

private:
    std::optional<TZumoSortKeyKind> KeyKind() const;
    void CachedPage(TZumoReadDirThread* ASender, const TZumoItemList& AList, qsizetype AFrom,
                    bool ADone, bool AComplete);
    void Deliver(TZumoReadDirThread* ASender, bool AWebResult, bool AIsCache,
                 const TZumoItem* AParentItem, TZumoItemList* AItemList, int AOffset,
                 int ATotalCount, bool& varCancel);

    TZumoFileSystem4& FZumoFs;
    TReadDirHandler FHandler;
    TGuiHandOver FGui;
    // The kind's fields as bits (kKeysMade set when keys are made), read by the reading threads.
    std::atomic<int> FKeyKind = 0;
};
