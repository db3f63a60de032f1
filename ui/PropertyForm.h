#pragma once
// The property sheet of one remote item: a table of entries and values with Copy and Copy All.
// Non-modal; one sheet per item (asking again for the same item refreshes it and raises it).
#include "client/ZumoItem.h"

#include <QWidget>
#include <memory>

class QPushButton;
class QTableWidget;
class TZumoFileSystem4;

class TPropertyForm : public QWidget {
    Q_OBJECT
public:
    explicit TPropertyForm(QWidget* AParent = nullptr);
    ~TPropertyForm() override;

    const TZumoItem* ZumoItem() const { return FZumoItem.get(); }
    // Keeps a copy of the item and shows its rows; AZumoFs (may be none) tells the direct
    // access in effect.
    void LoadZumoData(const TZumoItem* AZumoItem, const TZumoFileSystem4* AZumoFs);

    QTableWidget* ValueListEditor_ValueList = nullptr;
    QPushButton* Button_Copy = nullptr;
    QPushButton* Button_CopyAll = nullptr;
    QPushButton* Button_Close = nullptr;

    void Button_CopyClick();
    void Button_CopyAllClick();

private:
    // The row of AName gets AValue: added at the end when missing, removed when AValue is empty.
    void SetRow(const QString& AName, const QString& AValue);

    std::unique_ptr<TZumoItem> FZumoItem;
};

// Shows the sheet for the item: the open sheet of the same item refreshed and raised, else a new
// one. Nothing for no item.
void ShowPropertyForm(const TZumoItem* AZumoItem, const TZumoFileSystem4* AZumoFs);
// The open sheets, the most recently made last.
QList<TPropertyForm*> OpenPropertyForms();
