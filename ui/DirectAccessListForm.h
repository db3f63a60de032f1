#pragma once
// The direct-access list: the switch that puts direct access in effect and the entries, with
// Add, Edit and Delete. The dialog works on the list it is given; the caller decides what a
// change means.
#include "client/ZumoDirectAccess.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class QTreeWidget;
class TZumoItem;

class TDirectAccessListForm : public QDialog {
    Q_OBJECT
public:
    // ACurrentItem (may be none): the item whose device and service a new entry starts with.
    TDirectAccessListForm(TZumoDirectAccessList& AList, const TZumoItem* ACurrentItem,
                          QWidget* AParent = nullptr);

    // An entry was added, edited or deleted while the dialog was open.
    bool Edited() const { return FEdit; }

    QCheckBox* CheckBox_UseDirectAccess = nullptr;
    QTreeWidget* ListView_HostList = nullptr;
    QPushButton* Button_Add = nullptr;
    QPushButton* Button_Edit = nullptr;
    QPushButton* Button_Delete = nullptr;
    QPushButton* Button_Close = nullptr;

    void Button_AddClick();
    void Button_EditClick();
    void Button_DeleteClick();

private:
    void LoadData();
    int SelectedRow() const;

    bool FEdit = false;
    TZumoDirectAccessList& FDirectAccessList;
    QString FCurrentDeviceId;
    QString FCurrentServiceId;
};

// Shows the list dialog on AList with the switch set from varUse. True ("changed") when an entry
// was added, edited or deleted or the switch differs from varUse; varUse then receives the
// switch. Changes to the list stay whatever the result.
bool DirectAccessListFormShowModal(TZumoDirectAccessList& AList, bool& varUse,
                                   const TZumoItem* ACurrentItem, QWidget* AOwner = nullptr);
