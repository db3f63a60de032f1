#pragma once
// The rows of a transfer queue that are not done, kept on disk so that they come back after the
// program closes or is killed: for each a download (the item, the destination folder and the
// choices made) or an upload (the local file, the remote folder and the choices made). The
// bytes a download already has are kept by its own record (ZumoResume.h); this file only says
// which transfers there were, in their order.
//
// One file per account, in the client's application folder, naming the account and the service
// it belongs to. It is written whole to a new name and renamed over the old one, so that a reader
// sees the last complete list or none. At the next start it is outside input: read bounded and
// checked, and a file that does not read gives no rows at all.
#include "client/ZumoItem.h"
#include "transfer/ZumoUpDownThread.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class TZumoFileSystem4;

namespace zumotransfer {

struct TStreamRowEntry {
    TStreamRowEntry(TZumoStreamType AType, const TZumoItem& AItem) : Type(AType), Item(AItem) {}

    TZumoStreamType Type = psDownload;
    // A download: the remote file or folder. An upload: the remote folder it goes into.
    TZumoItem Item;
    // A download: the destination folder (empty: the item's cache folder, to be opened). An
    // upload: the local file or folder.
    QString Local;
    bool MoveTrash = false;
    bool Merge = false;
    bool AutoOpen = false;
    // An upload: the item of its name the user confirmed replacing (see TZumoUpDownThread).
    std::optional<QString> ReplaceId;
};

// Who the rows belong to: the signed-in account and the service's host.
struct TStreamRowsOwner {
    QString Account;
    QString Host;
    bool operator==(const TStreamRowsOwner&) const = default;
};

// The file of the rows of the signed-in account; empty while signed out.
QString StreamRowsFileName(const TZumoFileSystem4& AZumoFs);
TStreamRowsOwner StreamRowsOwner(const TZumoFileSystem4& AZumoFs);

// The entry of a worker's row; none for a server-side transfer (the service runs it, and the
// transfer-continue file follows it) and for parts.
std::optional<TStreamRowEntry> StreamRowEntryOf(const TZumoUpDownThread& AWorker);
// A new waiting worker for an entry, on AZumoFs. A download of a file goes on from the bytes
// an earlier run left, once getFile shows the item unchanged.
std::unique_ptr<TZumoUpDownThread> WorkerOfEntry(TZumoFileSystem4* AZumoFs,
                                                 const TStreamRowEntry& AEntry);

// The text of the file, and the file written from it (private, to a new name, then renamed).
// False when it could not be written.
QByteArray StreamRowsText(const TStreamRowsOwner& AOwner,
                          const std::vector<TStreamRowEntry>& ARows);
bool WriteStreamRowsText(const QString& APath, const QByteArray& AText);

enum class TStreamRowsRead : std::uint8_t {
    None,       // there is no file
    Read,       // the rows were read
    OtherOwner, // the file belongs to another account or service: left as it is
    Bad         // the file is oversized or malformed: no rows
};
// Reads the rows of AOwner from APath; varWhy says what was wrong with a bad file.
TStreamRowsRead ReadStreamRows(const QString& APath, const TStreamRowsOwner& AOwner,
                               std::vector<TStreamRowEntry>& varRows, QString& varWhy);
// The same from the text of a file.
TStreamRowsRead ParseStreamRows(const QByteArray& AText, const TStreamRowsOwner& AOwner,
                                std::vector<TStreamRowEntry>& varRows, QString& varWhy);

} // namespace zumotransfer
