#pragma once
// The rows of the stream list, the transfer queue along the bottom of the main window. A row owns
// its transfer worker: removing the row cancels a live worker and destroys it (which waits for its
// thread). The texts and the picture of a row are what the queue step last put there; the model
// never reads a worker by itself.
#include "client/ZumoItem.h"
#include "common/DateTime.h"
#include "transfer/ZumoUpDownThread.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

// A server-side copy or move that is still at work: recorded at close so that it is followed
// again after the next sign-in.
struct TServerTransferRecord {
    std::unique_ptr<TZumoItem> SrcItem;
    std::unique_ptr<TZumoItem> DestItem;
    QString ProgressId;
    bool Move = false;
};

class TStreamListModel : public QAbstractTableModel {
public:
    enum TColumn {
        colName,
        colSource,
        colDestination,
        colConnection,
        colSize,
        colTimeRate,
        colState,
        ColumnCount
    };

    explicit TStreamListModel(QObject* AParent = nullptr);
    // Removes every row (see DeleteRow).
    ~TStreamListModel() override;

    // The pictures of the rows, by image index.
    void SetImageList(const QList<QIcon>& AImages) { FImages = AImages; }

    // The clock of the queue (the date-time now); tests run it faster or slower.
    using TClock = std::function<TDateTime()>;
    const TClock& Clock() const { return FClock; }
    void SetClock(TClock AClock) { FClock = std::move(AClock); }

    int Count() const { return int(FRows.size()); }
    // Appends a row for AWorker with the first three texts and the picture; returns its index.
    int AddRow(std::unique_ptr<TZumoUpDownThread> AWorker, const QString& AName,
               const QString& ASource, const QString& ADestination, int AImageIndex);
    TZumoUpDownThread* Worker(int ARow) const { return FRows[size_t(ARow)].Worker.get(); }
    QString Text(int ARow, int AColumn) const { return FRows[size_t(ARow)].Texts[size_t(AColumn)]; }
    void SetText(int ARow, int AColumn, const QString& AText);
    int ImageIndex(int ARow) const { return FRows[size_t(ARow)].ImageIndex; }
    void SetImageIndex(int ARow, int AIndex);
    // The text shown when pointing at any cell of the row (why its transfer failed); empty for
    // none.
    QString ToolTip(int ARow) const { return FRows[size_t(ARow)].ToolTip; }
    void SetToolTip(int ARow, const QString& AText);

    // A row brought back from an earlier run is held until the user resumes it: the queue does
    // not start it, and it shows as paused.
    bool Held(int ARow) const { return FRows[size_t(ARow)].Held; }
    void SetHeld(int ARow, bool AHeld) { FRows[size_t(ARow)].Held = AHeld; }
    // Whether the row is live but waits for the user (held, or its worker paused).
    bool Stopped(int ARow) const;

    // Whether the row's worker is over: its state is final and its thread (if it ran) has ended,
    // so that its end time and numbers are complete.
    bool Finished(int ARow) const;

    // A row's automatic retries: how many were made since the last one the user asked for, and
    // when the next one is due (0: none is).
    int AutoRetries(int ARow) const { return FRows[size_t(ARow)].AutoRetries; }
    TDateTime RetryAt(int ARow) const { return FRows[size_t(ARow)].RetryAt; }
    void SetRetryAt(int ARow, TDateTime AAt) { FRows[size_t(ARow)].RetryAt = AAt; }

    // Gives a row whose worker is over a new one (to try its transfer again): the texts of the
    // old one's progress and its reason go. AAutomatic counts it among the automatic retries;
    // a retry the user asked for starts their count again.
    void ReplaceWorker(int ARow, std::unique_ptr<TZumoUpDownThread> AWorker,
                       bool AAutomatic = false);
    // Puts the rows in AOrder (the old index of each new position, a permutation of all rows);
    // views keep their selection on the rows that moved.
    void Reorder(const std::vector<int>& AOrder);
    // Removes a row: a waiting worker is cancelled; a working one is cancelled and given up to
    // half a second to end; then the worker is destroyed.
    void DeleteRow(int ARow);
    // Removes, from the last row to the first, every row that APredicate picks.
    void DeleteRowsIf(const std::function<bool(int ARow)>& APredicate);

    // What closing the window needs to know and do.
    // The server-side transfers at work (ptWork), from the last row to the first.
    std::vector<TServerTransferRecord> WorkingServerTransfers() const;
    // The rows whose state is before done and that are not stopped (held or paused: they stay
    // for a later run); server-side transfers never count.
    int RunningRowCount() const;
    // Cancels every row whose state is before done and that is not stopped, server-side
    // transfers included.
    void CancelUnfinishedRows();
    // At exit: the server-side copies being followed stop being followed and go on running on
    // the service, so that they can be followed again after the next sign-in.
    void EndMonitoringServerTransfers();

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation,
                        int ARole = Qt::DisplayRole) const override;
    // The column titles (a language file replaces them).
    bool setHeaderData(int ASection, Qt::Orientation AOrientation, const QVariant& AValue,
                       int ARole = Qt::EditRole) override;

private:
    struct TRow {
        std::unique_ptr<TZumoUpDownThread> Worker;
        std::array<QString, ColumnCount> Texts;
        QString ToolTip;
        int ImageIndex = 0;
        int AutoRetries = 0;
        TDateTime RetryAt = 0;
        bool Held = false;
    };
    static void DisposeWorker(std::unique_ptr<TZumoUpDownThread> AWorker);

    std::vector<TRow> FRows;
    std::array<QString, ColumnCount> FTitles;
    QList<QIcon> FImages;
    TClock FClock;
};
