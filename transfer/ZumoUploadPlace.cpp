// Replacing a remote item by an upload: the hidden names, and the new item taking the old one's
// place once it is complete.
#include "transfer/ZumoUploadPlace.h"

#include "client/WebRequest.h"
#include "transfer/ZumoUpDownThread.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace zumotransfer {
namespace {

const QString kNewItemMark = QStringLiteral(".zumo-upload");
const QString kOldItemMark = QStringLiteral(".zumo-replaced");
// The longest name a service folder holds, in bytes of UTF-8.
constexpr qsizetype kMaxNameBytes = 255;

} // namespace

QString UploadTempName(const QString& AName, TUploadTempKind AKind) {
    // The time and a random mark keep two uploads of one name apart.
    const QString tail =
        u'.' + QString::number(QDateTime::currentMSecsSinceEpoch()) + u'-' +
        QString::number(QRandomGenerator::global()->bounded(0x10000), 16).rightJustified(4, u'0') +
        (AKind == TUploadTempKind::NewItem ? kNewItemMark : kOldItemMark);
    const qsizetype room = kMaxNameBytes - 1 - tail.toUtf8().size();
    QString name = AName;
    while (name.toUtf8().size() > room) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    return u'.' + name + tail;
}

bool IsUploadTempName(const QString& AName) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\..+\\.\\d+-[0-9a-f]{4}\\.zumo-(upload|replaced)$"),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(AName).hasMatch();
}

} // namespace zumotransfer

using namespace zumotransfer;

bool TZumoUpDownThread::PlaceUploadFile() {
    if (!FUpReplacedItem)
        return true;
    // The service refuses a rename onto a name in use, so the old item goes first. From then on
    // the new one holds the only copy: it is kept under its hidden name if the rename fails.
    if (!FZumoFs->Delete(FUpReplacedItem.get(), false)) {
        Fail(LastWebCallFailure());
        return false;
    }
    FUpOnlyCopy = true;
    std::unique_ptr<TZumoItem> placed =
        FZumoFs->RenameOnService(FUpRangeRootItem.get(), FUpFinalName);
    if (!placed) {
        Fail(LastWebCallFailure());
        return false;
    }
    FUpRangeRootItem = std::move(placed);
    FUpReplacedItem.reset();
    return true;
}

void TZumoUpDownThread::DropUnplacedUpload() {
    if (!FUpRangeRootItem || FUpOnlyCopy || State() == ptDone)
        return;
    // A new item of the final name replaced nothing: a failed one stays as the service holds
    // it, and only a cancel takes it away again.
    if (FUpReplacedItem || State() == ptCancel)
        FZumoFs->Delete(FUpRangeRootItem.get(), true);
}

bool TZumoUpDownThread::PlaceUploadFolder(const TZumoItem& ATemp, const TZumoItem& AReplaced,
                                          const QString& AName) {
    const std::unique_ptr<TZumoItem> aside =
        FZumoFs->RenameOnService(&AReplaced, UploadTempName(AName, TUploadTempKind::OldItem));
    if (!aside) {
        Fail(LastWebCallFailure());
        FZumoFs->Delete(&ATemp, true);
        return false;
    }
    if (!FZumoFs->RenameOnService(&ATemp, AName)) {
        Fail(LastWebCallFailure());
        FZumoFs->RenameOnService(aside.get(), AReplaced.ItemName);
        FZumoFs->Delete(&ATemp, true);
        return false;
    }
    // The new folder is in place; the old one only waits to go.
    FZumoFs->Delete(aside.get(), true);
    return true;
}
