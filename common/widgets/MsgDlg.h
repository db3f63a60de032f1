#pragma once
// Message boxes: every question and notice of the program, centred over the window it concerns
// (or over the main window), optionally with one or two check boxes whose states go back to the
// caller. The caller builds the text with IniResourceString, so its line breaks are in place.
//
// The result is the modal result of the button pressed (mrOk ... mrYesToAll below); a box closed
// from its title bar gives mrCancel, and Escape presses Cancel, else No, else OK when present.
//
// The box is a TMsgDlgForm (MsgDlgForm.h, object name "MsgDlg"); its buttons are named after the
// button ("Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll",
// "Help", "Close") and its check boxes "CheckBox1" and "CheckBox2".
#include <QString>
#include <cstdint>
#include <initializer_list>

class QWidget;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};

// A set of buttons: TMsgDlgButtons{mbYes, mbNo}.
class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> AButtons) {
        for (TMsgDlgBtn b : AButtons)
            FBits |= Bit(b);
    }
    constexpr bool Contains(TMsgDlgBtn AButton) const { return (FBits & Bit(AButton)) != 0; }
    constexpr bool IsEmpty() const { return FBits == 0; }

private:
    static constexpr std::uint16_t Bit(TMsgDlgBtn AButton) { return std::uint16_t(1u << AButton); }
    std::uint16_t FBits = 0;
};

inline constexpr TMsgDlgButtons mbYesNo{mbYes, mbNo};
inline constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline constexpr TMsgDlgButtons mbYesAllNoAllCancel{mbYes, mbYesToAll, mbNo, mbNoToAll, mbCancel};
inline constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// Modal results.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrAbort = 3;
inline constexpr int mrRetry = 4;
inline constexpr int mrIgnore = 5;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;
inline constexpr int mrClose = 8;
inline constexpr int mrHelp = 9;
inline constexpr int mrAll = 12;
inline constexpr int mrNoToAll = 13;
inline constexpr int mrYesToAll = 14;

// The modal result of a button.
int ModalResultOf(TMsgDlgBtn AButton);

// Shows the message; AOwner is the window it concerns, or none for the main window. The default
// button is OK when present, else Yes, else Retry.
int MsgDlg(const QString& AMsg, TMsgDlgType ADlgType, TMsgDlgButtons AButtons,
           QWidget* AOwner = nullptr);

// The same with a check box under the buttons; AChecked is its state, in and out. Before the
// program has a main window (and with no owner) the box is shown plainly, centred on the screen
// with the usual default button, without the check box, and AChecked stays as it was.
int MsgDlgCheckDef(const QString& AMsg, const QString& ACheckMsg, bool& AChecked,
                   TMsgDlgType ADlgType, TMsgDlgButtons AButtons, QWidget* AOwner,
                   TMsgDlgBtn ADefaultButton);

// The same with two check boxes. The second can be changed only while the first is not checked;
// both states go back to the caller (the second also when it was disabled).
int MsgDlgCheck2Def(const QString& AMsg, const QString& ACheckMsg1, const QString& ACheckMsg2,
                    bool& AChecked1, bool& AChecked2, TMsgDlgType ADlgType, TMsgDlgButtons AButtons,
                    QWidget* AOwner, TMsgDlgBtn ADefaultButton);
