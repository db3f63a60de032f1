/*
 * Shows an item's properties in a read-only two-column grid, in a top-level window that deletes
 * itself when closed. Each form puts itself in a static list when it is built and takes itself out
 * in its destructor. ShowPropertyForm searches that list so that an item already shown is
 * refreshed in its window rather than opened twice. LoadZumoData keeps a copy of the item and
 * fills the grid through SetRow, and the copy buttons read the grid back.
 */
#include "ui/PropertyForm.h"

#include "client/ZumoFileSystem4.h"
#include "common/DateTime.h"
#include "common/SizeFormat.h"
#include "common/widgets/IniResource.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QList<QPointer<TPropertyForm>>& Forms() {
    // A function-local static, created on first use; the entries are QPointers, so
    // OpenPropertyForms can skip any that has become null.
    static QList<QPointer<TPropertyForm>> forms;
    return forms;
}

QString SizeText(qint64 ASize) {
    // The exact byte count comes first, followed by MiByteWide's shorter form in parentheses.
    return IntToCommaStr(ASize) + QStringLiteral(" bytes (") +
           MiByteWide(ASize, true, true, QStringLiteral("B"), false) + u')';
}

// The stored time comes first and the local time follows in parentheses, both in the same format.
QString TimeText(TDateTime AStored, TDateTime ALocal) {
    const QString format = QStringLiteral("yyyy/mm/dd hh:nn:ss");
    return FormatDateTime(format, AStored) + QStringLiteral(" (") + FormatDateTime(format, ALocal) +
           u')';
}

} // namespace

TPropertyForm::TPropertyForm(QWidget* AParent) : QWidget(AParent, Qt::Window) {
    setObjectName(QStringLiteral("PropertyForm"));
    // Closing deletes the form, and its destructor takes it out of the list, so a raw pointer to a
    // form must not be kept across a close.
    setAttribute(Qt::WA_DeleteOnClose);
    // The flags replace those given to the base constructor; Qt::Window is repeated so that the
    // form stays a top-level window with only a title and a close button.
    setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    setMinimumSize(290, 180);
    resize(356, 356);
    auto* layout = new QVBoxLayout(this);
    ValueListEditor_ValueList = new QTableWidget(0, 2, this);
    ValueListEditor_ValueList->setObjectName(QStringLiteral("ValueListEditor_ValueList"));
    ValueListEditor_ValueList->setAccessibleName(QStringLiteral("Properties"));
    // Tab leaves the grid for the buttons; the arrow keys move between its cells.
    ValueListEditor_ValueList->setTabKeyNavigation(false);
    ValueListEditor_ValueList->setHorizontalHeaderLabels(
        {QStringLiteral("Entry"), QStringLiteral("Value")});
    ValueListEditor_ValueList->verticalHeader()->hide();
    ValueListEditor_ValueList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ValueListEditor_ValueList->setSelectionMode(QAbstractItemView::SingleSelection);
    ValueListEditor_ValueList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ValueListEditor_ValueList->horizontalHeader()->setStretchLastSection(true);
    ValueListEditor_ValueList->setColumnWidth(0, 100);
    layout->addWidget(ValueListEditor_ValueList);
    auto* panel = new QHBoxLayout;
    Button_Copy = new QPushButton(QStringLiteral("&Copy"), this);
    Button_Copy->setObjectName(QStringLiteral("Button_Copy"));
    Button_CopyAll = new QPushButton(QStringLiteral("Copy &All"), this);
    Button_CopyAll->setObjectName(QStringLiteral("Button_CopyAll"));
    Button_Close = new QPushButton(QStringLiteral("Close"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    panel->addWidget(Button_Copy);
    panel->addWidget(Button_CopyAll);
    panel->addStretch(1);
    panel->addWidget(Button_Close);
    layout->addLayout(panel);
    connect(Button_Copy, &QPushButton::clicked, this, &TPropertyForm::Button_CopyClick);
    connect(Button_CopyAll, &QPushButton::clicked, this, &TPropertyForm::Button_CopyAllClick);
    connect(Button_Close, &QPushButton::clicked, this, &QWidget::close);
    // Escape closes the form from anywhere in it, like the Close button.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    IniResourceLoad(this, QStringLiteral("PropertyForm"));
    // Putting the form in the list is what lets ShowPropertyForm find it again for the same item.
    Forms() << this;
}

TPropertyForm::~TPropertyForm() {
    Forms().removeAll(this);
}

// Finds the first row whose entry cell equals AName. An empty value removes that row or adds none,
// so an entry that does not apply leaves no blank row; for example, an empty Version removes a
// Version row shown before. A new entry is added at the bottom, so the first calls fix the row
// order, and a refresh keeps rows where they are.
void TPropertyForm::SetRow(const QString& AName, const QString& AValue) {
    QTableWidget* grid = ValueListEditor_ValueList;
    int row = -1;
    for (int i = 0; i < grid->rowCount() && row < 0; ++i) {
        if (grid->item(i, 0) && grid->item(i, 0)->text() == AName)
            row = i;
    }
    if (AValue.isEmpty()) {
        if (row >= 0)
            grid->removeRow(row);
        return;
    }
    if (row < 0) {
        row = grid->rowCount();
        grid->insertRow(row);
        grid->setItem(row, 0, new QTableWidgetItem(AName));
    }
    // The value cell is replaced, and the grid deletes the item it held before.
    grid->setItem(row, 1, new QTableWidgetItem(AValue));
}

void TPropertyForm::LoadZumoData(const TZumoItem* AZumoItem, const TZumoFileSystem4* AZumoFs) {
    // A copy of the item is kept, so the form does not depend on the caller's item staying alive;
    // a null item empties the copy and leaves the grid as it was.
    FZumoItem = AZumoItem ? std::make_unique<TZumoItem>(*AZumoItem) : nullptr;
    if (!FZumoItem)
        return;
    const TZumoItem& item = *FZumoItem;
    setWindowTitle(item.ItemName);
    SetRow(QStringLiteral("Name"), item.ItemName);
    SetRow(QStringLiteral("Type"), item.ItemTypeString());
    SetRow(QStringLiteral("Version"), item.DeviceVersion);
    SetRow(QStringLiteral("Read Time"),
           ShortDateTime(item.ReadDateTime, 0, true, QStringLiteral("h:nn"),
                         QStringLiteral("m/dd hh:nn"), QStringLiteral("yyyy/mm/dd hh:nn")));
    SetRow(QStringLiteral("Place"), item.OnLan ? QStringLiteral("LAN") : QStringLiteral("WAN"));
    SetRow(QStringLiteral("ApiUrl"), item.ApiUrl);
    QString direct;
    // Direct access is looked up only for items that are not devices, and only with a file system
    // object that is enabled. Otherwise the empty value removes any DirectAccess row left from an
    // earlier load.
    if (item.ItemType != piDevice && AZumoFs && AZumoFs->Enabled()) {
        if (const auto entry = AZumoFs->DirectAccessFor(item))
            direct =
                QStringLiteral("http://") + entry->Host() + u':' + QString::number(entry->Port());
    }
    SetRow(QStringLiteral("DirectAccess"), direct);
    switch (item.ItemType) {
    case piDevice:
        SetRow(QStringLiteral("State"),
               item.Online ? QStringLiteral("Online") : QStringLiteral("Offline"));
        SetRow(QStringLiteral("Device Id"), item.DeviceId);
        break;
    case piService:
        SetRow(QStringLiteral("Space"), SizeText(item.TotalSpace));
        SetRow(QStringLiteral("Free"), SizeText(item.FreeSpace));
        // The used space is total minus free; for example, 1000 total and 250 free show 750.
        SetRow(QStringLiteral("Use"), SizeText(item.TotalSpace - item.FreeSpace));
        SetRow(QStringLiteral("Device Id"), item.DeviceId);
        SetRow(QStringLiteral("Service Id"), item.ServiceId);
        break;
    case piDirectory:
    case piFile:
        // Directories and files share this branch; only files add Size and the preview and
        // thumbnail ids.
        if (item.ItemType == piFile)
            SetRow(QStringLiteral("Size"), IntToCommaStr(item.Size) + QStringLiteral(" bytes"));
        SetRow(QStringLiteral("Path"), item.Path);
        SetRow(QStringLiteral("MTime"), TimeText(item.MTime, item.MTime_Local()));
        SetRow(QStringLiteral("CTime"), TimeText(item.CTime, item.CTime_Local()));
        SetRow(QStringLiteral("OrigTime"), TimeText(item.OrigTime, item.OrigTime_Local()));
        SetRow(QStringLiteral("Device Id"), item.DeviceId);
        SetRow(QStringLiteral("Service Id"), item.ServiceId);
        SetRow(QStringLiteral("Id"), item.ItemId);
        if (item.ItemType == piFile) {
            SetRow(QStringLiteral("Preview Id"), item.PreviewId);
            SetRow(QStringLiteral("Thumbnail Id"), item.ThumbnailId);
        }
        break;
    case piNone:
        break;
    }
    // On a first load this selects the first row's value cell, so Copy has a row from the start; a
    // refresh keeps the cell the user chose.
    if (ValueListEditor_ValueList->rowCount() > 0 && !ValueListEditor_ValueList->currentItem())
        ValueListEditor_ValueList->setCurrentCell(0, 1);
}

// The selected row's value; with no row selected, the first row's (as the grid always has one).
void TPropertyForm::Button_CopyClick() {
    const QTableWidget* grid = ValueListEditor_ValueList;
    // With an empty grid there is nothing to copy, and the clipboard is left as it was.
    if (grid->rowCount() == 0)
        return;
    // With no current row, row 0 is used.
    const int row = grid->currentRow() >= 0 ? grid->currentRow() : 0;
    if (const QTableWidgetItem* value = grid->item(row, 1))
        QGuiApplication::clipboard()->setText(value->text());
}

void TPropertyForm::Button_CopyAllClick() {
    const QTableWidget* grid = ValueListEditor_ValueList;
    QString text;
    for (int row = 0; row < grid->rowCount(); ++row)
        text += grid->item(row, 0)->text() + u'=' + grid->item(row, 1)->text() + u'\n';
    QGuiApplication::clipboard()->setText(text);
}

QList<TPropertyForm*> OpenPropertyForms() {
    QList<TPropertyForm*> forms;
    // Entries that have become null are skipped, so callers get only live forms.
    for (const QPointer<TPropertyForm>& form : Forms())
        if (form)
            forms << form.data();
    return forms;
}

void ShowPropertyForm(const TZumoItem* AZumoItem, const TZumoFileSystem4* AZumoFs) {
    if (!AZumoItem)
        return;
    const QList<TPropertyForm*> forms = OpenPropertyForms();
    // The search runs from the newest form back, so the most recently opened window for the item
    // is the one reused.
    for (auto it = forms.crbegin(); it != forms.crend(); ++it) {
        if (SameZumoItem((*it)->ZumoItem(), AZumoItem)) {
            (*it)->LoadZumoData(AZumoItem, AZumoFs);
            (*it)->show();
            (*it)->raise();
            (*it)->activateWindow();
            return;
        }
    }
    // The new form puts itself in the list in its constructor, so the next call for this item
    // finds it.
    auto* form = new TPropertyForm; // the application's, not the main window's
    form->LoadZumoData(AZumoItem, AZumoFs);
    form->show();
}
