#pragma once
// Hands the client's directory-read events from the reading threads to the GUI thread and waits
// for the handler there, because the reading thread reads varCancel right after the call. The
// events of all reading threads are thus serialised on the GUI thread (TGuiHandOver).
//
// The event's list is the reading thread's own, handed over: the handler may take its items,
// which are then never copied (a folder of 100,000 items exists once). While the handler runs the
// reading thread waits, and afterwards it no longer looks at the list, so no item is touched by
// both threads.
#include "client/ZumoFileSystem4.h"

#include "ui/GuiHandOver.h"

#include <QObject>

// The handler has the form of the client's event: AItemList (null when the event has none) holds
// the reported items, which the handler may take.
using TReadDirHandler = TOnZumoReadDirectory;

class TReadDirHandOver : public QObject {
    Q_OBJECT
public:
    // AHandler runs on the GUI thread (the thread of this object) for every event of AZumoFs.
    TReadDirHandOver(TZumoFileSystem4& AZumoFs, TReadDirHandler AHandler,
                     QObject* AParent = nullptr);

    // The event the client raises on its reading threads.
    TOnZumoReadDirectory Receiver();

    // Stops handing over, tells every reading thread of the client to stop and waits until all
    // have ended. Call it on the GUI thread before the client is destroyed.
    void Close();
    bool Closed() const { return FGui.Closed(); }

private:
    void Deliver(TZumoReadDirThread* ASender, bool AWebResult, bool AIsCache,
                 const TZumoItem* AParentItem, TZumoItemList* AItemList, int AOffset,
                 int ATotalCount, bool& varCancel);

    TZumoFileSystem4& FZumoFs;
    TReadDirHandler FHandler;
    TGuiHandOver FGui;
};
