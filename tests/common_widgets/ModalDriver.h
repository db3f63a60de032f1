#pragma once
// Drives modal dialogs from inside their event loops: a test arms an action before the call that
// shows the dialog, and the action runs once the dialog is the active modal widget.
//
//     zumotest::AnswerMsgDlg("Yes", [](TMsgDlgForm* box) { EXPECT_TRUE(box->CheckBox(0)); });
//     EXPECT_EQ(MsgDlg(text, mtConfirmation, mbYesNo, owner), mrYes);
#include <QString>
#include <functional>

class QWidget;
class TMsgDlgForm;

namespace zumotest {

// Runs AAction on the next modal widget that is shown. A failure is recorded when none appears
// within the deadline.
void WhenModalShown(std::function<void(QWidget*)> AAction);

// Runs AInspect (when given) on the next message box, then clicks its button named AButton
// ("Yes", "No", "OK", ...).
void AnswerMsgDlg(const QString& AButton, std::function<void(TMsgDlgForm*)> AInspect = {});

// Armed actions whose dialog has not appeared yet; a test ends with none (an expected dialog
// that never opened is a failure). DropPendingModalActions disarms them.
int PendingModalActions();
void DropPendingModalActions();

} // namespace zumotest
