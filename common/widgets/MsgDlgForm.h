#pragma once
// The message box behind MsgDlg and its siblings: icon and text of the message type, the buttons
// of the set (the toolkit's captions and order), each closing the box with its modal result, and
// optional check boxes along the bottom edge.
#include "common/widgets/MsgDlg.h"

#include <QDialog>
#include <QList>
#include <array>
#include <optional>

class QCheckBox;
class QPushButton;

class TMsgDlgForm : public QDialog {
    Q_OBJECT
public:
    TMsgDlgForm(const QString& AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons,
                QWidget* AParent);

    // The button, or null when it is not in the set.
    QPushButton* Button(TMsgDlgBtn AButton) const { return FButtons[AButton]; }
    // Makes the button the default one; nothing when it is not in the set.
    void SetDefaultButton(TMsgDlgBtn AButton);
    // OK when present, else Yes, else Retry (which may be absent too).
    static TMsgDlgBtn UsualDefaultButton(TMsgDlgButtons AButtons);

    // Adds check boxes under the buttons: the client height grows by their heights plus 8, and
    // they lie one under the other 16 from the left edge and 8 above the bottom edge, reaching
    // to the right edge. The top-left corner stays where it is. Called once per box.
    void AddCheckBoxes(const QStringList& ATexts, const QList<bool>& AStates);
    QCheckBox* CheckBox(int AIndex) const;

    // Centres the box over a screen rectangle (integer halves, as the placement rule has it)
    // when it is shown, once its frame is known; check boxes added make it taller downwards
    // from there. Without a rectangle the toolkit places it.
    void SetCentreOver(const QRect& ARect) { FCentreOver = ARect; }
    // Moves the pointer onto the default button when the box is shown (and the desktop asks).
    void SetPointerToDefaultButton(bool AMove) { FPointerToDefault = AMove; }

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;

private:
    std::optional<QRect> FCentreOver;
    bool FPointerToDefault = false;
    int FAddedHeight = 0;
    QWidget* FBody = nullptr;
    std::array<QPushButton*, mbClose + 1> FButtons{};
    QPushButton* FEscapeButton = nullptr;
    QList<QCheckBox*> FCheckBoxes;
};
