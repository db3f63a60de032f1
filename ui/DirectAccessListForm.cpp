/*
 * Edits the caller's list in place and redraws the rows from it after every change, which drops
 * the selection. Add starts an entry with port 1000, enabled, with the current item's device and
 * service, and appends it only when the editor returns OK. Edit hands the editor the list's own
 * entry, and Delete asks before erasing. Row positions match list positions because LoadData adds
 * one row per entry in list order. The show function reads the switch however the dialog was
 * closed.
 */
#include "ui/DirectAccessListForm.h"

#include "client/ZumoItem.h"
#include "common/widgets/DialogHelpers.h"
#include "common/widgets/IniResource.h"
#include "common/widgets/MsgDlg.h"
#include "ui/DirectAccessEditForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum { colName, colDeviceId, colServiceId, colHost, colPort };

} // namespace

TDirectAccessListForm::TDirectAccessListForm(TZumoDirectAccessList& AList,
                                             const TZumoItem* ACurrentItem, QWidget* AParent)
    : QDialog(AParent), FDirectAccessList(AList) {
    // With no current item both ids stay empty, so a new entry starts without a device and
    // service, and the editor keeps OK disabled until they are filled.
    if (ACurrentItem) {
        FCurrentDeviceId = ACurrentItem->DeviceId;
        FCurrentServiceId = ACurrentItem->ServiceId;
    }
    setObjectName(QStringLiteral("DirectAccessListForm"));
    setWindowTitle(QStringLiteral("Direct Access"));
    CheckBox_UseDirectAccess = new QCheckBox(QStringLiteral("Use &Direct Access"), this);
    CheckBox_UseDirectAccess->setObjectName(QStringLiteral("CheckBox_UseDirectAccess"));
    auto* hostLabel = new QLabel(QStringLiteral("&Hosts:"), this);
    hostLabel->setObjectName(QStringLiteral("Label_HostLabel"));

    ListView_HostList = new QTreeWidget(this);
    ListView_HostList->setObjectName(QStringLiteral("ListView_HostList"));
    // A list takes no name from its label.
    ListView_HostList->setAccessibleName(QStringLiteral("Hosts"));
    hostLabel->setBuddy(ListView_HostList);
    ListView_HostList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("DeviceId"),
                                        QStringLiteral("ServiceId"), QStringLiteral("Host"),
                                        QStringLiteral("Port")});
    ListView_HostList->setRootIsDecorated(false);
    ListView_HostList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView_HostList->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView_HostList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView* header = ListView_HostList->header();
    header->setSectionsClickable(false);
    header->setStretchLastSection(false);
    // Name takes the spare width. The other columns start at fixed widths that the user can
    // resize.
    header->setSectionResizeMode(colName, QHeaderView::Stretch);
    const std::pair<int, int> widths[] = {
        {colDeviceId, 100}, {colServiceId, 100}, {colHost, 160}, {colPort, 60}};
    for (const auto& [column, width] : widths) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        ListView_HostList->setColumnWidth(column, width);
    }
    ListView_HostList->headerItem()->setTextAlignment(colPort, Qt::AlignRight | Qt::AlignVCenter);

    Button_Add = new QPushButton(QStringLiteral("&Add..."), this);
    Button_Add->setObjectName(QStringLiteral("Button_Add"));
    Button_Edit = new QPushButton(QStringLiteral("&Edit..."), this);
    Button_Edit->setObjectName(QStringLiteral("Button_Edit"));
    Button_Delete = new QPushButton(QStringLiteral("&Delete..."), this);
    Button_Delete->setObjectName(QStringLiteral("Button_Delete"));
    Button_Close = new QPushButton(QStringLiteral("&Close"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    // No button becomes the default when it gets focus, so Enter does not press whichever button
    // was last focused.
    for (QPushButton* button : {Button_Add, Button_Edit, Button_Delete, Button_Close})
        button->setAutoDefault(false);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(Button_Add);
    buttons->addWidget(Button_Edit);
    buttons->addWidget(Button_Delete);
    buttons->addStretch(1);
    buttons->addWidget(Button_Close);
    auto* list = new QVBoxLayout;
    list->addWidget(hostLabel);
    list->addWidget(ListView_HostList, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(list, 1);
    body->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CheckBox_UseDirectAccess);
    layout->addLayout(body, 1);

    connect(Button_Add, &QPushButton::clicked, this, &TDirectAccessListForm::Button_AddClick);
    connect(Button_Edit, &QPushButton::clicked, this, &TDirectAccessListForm::Button_EditClick);
    connect(Button_Delete, &QPushButton::clicked, this, &TDirectAccessListForm::Button_DeleteClick);
    // The double click has already selected the row, and Button_EditClick works on the selection.
    // The item and column arguments are dropped.
    connect(ListView_HostList, &QTreeWidget::itemDoubleClicked, this,
            &TDirectAccessListForm::Button_EditClick);
    // Closing rejects the dialog, but the show function ignores exec's result.
    connect(Button_Close, &QPushButton::clicked, this, &QDialog::reject);

    IniResourceLoad(this, QStringLiteral("DirectAccessListForm"));
    setFixedSize(648, 275);
    LoadData();
}

// One row per entry in list order; an entry not in effect carries a mark.
void TDirectAccessListForm::LoadData() {
    ListView_HostList->clear();
    // The style's warning icon, shown in the Name column of each entry whose EnabledData is false.
    const QIcon notInEffect = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    for (int i = 0; i < FDirectAccessList.Count(); ++i) {
        const TZumoDirectAccess* entry = FDirectAccessList.Items(i);
        auto* row = new QTreeWidgetItem(ListView_HostList);
        row->setText(colName, entry->Caption());
        row->setText(colDeviceId, entry->DeviceId());
        row->setText(colServiceId, entry->ServiceId());
        row->setText(colHost, entry->Host());
        row->setText(colPort, QString::number(entry->Port()));
        row->setTextAlignment(colPort, Qt::AlignRight | Qt::AlignVCenter);
        if (!entry->EnabledData())
            row->setIcon(colName, notInEffect);
    }
}

int TDirectAccessListForm::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = ListView_HostList->selectedItems();
    // Returns -1 when nothing is selected. Otherwise it returns the row's position, which equals
    // the entry's index in the list.
    return selected.isEmpty() ? -1 : ListView_HostList->indexOfTopLevelItem(selected.first());
}

void TDirectAccessListForm::Button_AddClick() {
    TZumoDirectAccess entry;
    // The same port the editor falls back to when its port field is empty.
    entry.SetPort(1000);
    entry.SetEnabled(true);
    entry.SetDeviceId(FCurrentDeviceId);
    entry.SetServiceId(FCurrentServiceId);
    if (!DirectAccessEditFormShowModal(this, entry))
        return;
    // Nothing changes unless the editor returned OK. Cancel leaves both the list and FEdit as they
    // were.
    FDirectAccessList.Add(entry);
    FEdit = true;
    LoadData();
}

void TDirectAccessListForm::Button_EditClick() {
    const int row = SelectedRow();
    // The range is checked before the index is used with Items and erase.
    if (row < 0 || row >= FDirectAccessList.Count())
        return;
    // The editor gets the list's entry itself and writes into it only on OK.
    if (!DirectAccessEditFormShowModal(this, *FDirectAccessList.Items(row)))
        return;
    FEdit = true;
    LoadData();
}

void TDirectAccessListForm::Button_DeleteClick() {
    const int row = SelectedRow();
    if (row < 0 || row >= FDirectAccessList.Count())
        return;
    // The question's text comes from the resource key "DeleteQuery" of this form.
    if (MsgDlg(IniResourceString(QStringLiteral("DirectAccessListForm"),
                                 QStringLiteral("DeleteQuery")),
               mtConfirmation, mbYesNo, this) != mrYes)
        return;
    FDirectAccessList.erase(FDirectAccessList.begin() + row);
    FEdit = true;
    LoadData();
}

bool DirectAccessListFormShowModal(TZumoDirectAccessList& AList, bool& varUse,
                                   const TZumoItem* ACurrentItem, QWidget* AOwner) {
    TDirectAccessListForm form(AList, ACurrentItem, AOwner ? AOwner : ApplicationMainForm());
    form.CheckBox_UseDirectAccess->setChecked(varUse);
    // The result is ignored. The switch is read back however the dialog was closed, including
    // Close and Escape.
    form.exec();
    const bool use = form.CheckBox_UseDirectAccess->isChecked();
    // For example, varUse false, no edits and the switch checked give true and set varUse to true.
    // With varUse true, an unchanged switch and one deletion, the result is true and varUse stays
    // true.
    const bool changed = form.Edited() || use != varUse;
    if (changed)
        varUse = use;
    return changed;
}
