/*
 * Every public entry point goes through ShowMsgDlg. It builds a TMsgDlgForm, picks the default
 * button, centres the box over the owner or the main form, adds check boxes, runs the box modally
 * and then writes the check states back through the caller's pointers.
 */
#include "common/widgets/MsgDlg.h"

#include "common/widgets/DialogHelpers.h"
#include "common/widgets/MsgDlgForm.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QPointer>
#include <optional>

namespace {

QRect ScreenRect(const QWidget* AWindow) {
    // A top-level window is measured with its frame. A child widget is measured by its rectangle
    // mapped to global coordinates.
    return AWindow->isWindow() ? AWindow->frameGeometry()
                               : QRect(AWindow->mapToGlobal(QPoint(0, 0)), AWindow->size());
}

// Shows one box. With check boxes, AStates holds their states in and receives them back.
int ShowMsgDlg(const QString& AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons, QWidget* AOwner,
               std::optional<TMsgDlgBtn> ADefaultButton, const QStringList& ACheckTexts = {},
               const QList<bool*>& AStates = {}) {
    QWidget* over = AOwner ? AOwner : ApplicationMainForm();
    // With no window to centre over, the check boxes and the requested default button are ignored.
    if (!over) {
        // At start-up: the plain box where the toolkit puts it, centred on the screen.
        QPointer<TMsgDlgForm> dialog = new TMsgDlgForm(AMsg, ADlgType, AButtons, nullptr);
        dialog->SetDefaultButton(TMsgDlgForm::UsualDefaultButton(AButtons));
        const int result = dialog->exec();
        delete dialog;
        return result;
    }

    QPointer<TMsgDlgForm> dialog = new TMsgDlgForm(AMsg, ADlgType, AButtons, over->window());
    // A default that is not in the set falls back to the usual one: asking for mbCancel with
    // mbYesNo gives mbYes.
    const bool given = ADefaultButton && AButtons.Contains(*ADefaultButton);
    dialog->SetDefaultButton(given ? *ADefaultButton : TMsgDlgForm::UsualDefaultButton(AButtons));
    dialog->SetCentreOver(ScreenRect(over));
    if (!ACheckTexts.isEmpty()) {
        QList<bool> states;
        for (const bool* state : AStates)
            states << *state;
        dialog->AddCheckBoxes(ACheckTexts, states);
    }
    if (QCheckBox* second = dialog->CheckBox(1)) {
        QCheckBox* first = dialog->CheckBox(0);
        auto apply = [first, second] { second->setEnabled(!first->isChecked()); };
        // apply is run once at once, so the second box starts disabled when the first starts
        // checked.
        QObject::connect(first, &QCheckBox::toggled, second, apply);
        apply();
    }
    dialog->SetPointerToDefaultButton(QGuiApplication::applicationState() == Qt::ApplicationActive);

    const int result = dialog->exec();
    // The owner may have gone while the box was open, taking the box with it.
    if (!dialog)
        return mrCancel;
    for (int i = 0; i < AStates.size(); ++i) {
        if (QCheckBox* check = dialog->CheckBox(i))
            *AStates[i] = check->isChecked();
    }
    delete dialog;
    return result;
}

} // namespace

int MsgDlg(const QString& AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons, QWidget* AOwner) {
    return ShowMsgDlg(AMsg, ADlgType, AButtons, AOwner, std::nullopt);
}

int MsgDlgCheckDef(const QString& AMsg, const QString& ACheckMsg, bool& AChecked,
                   TMsgDlgType ADlgType, TMsgDlgButtons AButtons, QWidget* AOwner,
                   TMsgDlgBtn ADefaultButton) {
    return ShowMsgDlg(AMsg, ADlgType, AButtons, AOwner, ADefaultButton, {ACheckMsg}, {&AChecked});
}

int MsgDlgCheck2Def(const QString& AMsg, const QString& ACheckMsg1, const QString& ACheckMsg2,
                    bool& AChecked1, bool& AChecked2, TMsgDlgType ADlgType, TMsgDlgButtons AButtons,
                    QWidget* AOwner, TMsgDlgBtn ADefaultButton) {
    return ShowMsgDlg(AMsg, ADlgType, AButtons, AOwner, ADefaultButton, {ACheckMsg1, ACheckMsg2},
                      {&AChecked1, &AChecked2});
}
