// Message boxes: results, default and Escape buttons, placement and check boxes.
#include "ModalDriver.h"
#include "WidgetTestSupport.h"
#include "common/widgets/MsgDlgForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <optional>

namespace {

using zumotest::AnswerMsgDlg;
using zumotest::ShowWindow;
using MsgDlg_ = zumotest::WidgetTest;

// Every button kind at once, so one box offers each result in the table of the first test.
constexpr TMsgDlgButtons KAllButtons{mbYes,    mbNo,  mbOK,      mbCancel,   mbAbort, mbRetry,
                                     mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp,  mbClose};

// Sorted so that comparisons do not depend on the order in which the box created its buttons.
QStringList ButtonNames(const QWidget* ABox) {
    QStringList names;
    for (const QPushButton* b : ABox->findChildren<QPushButton*>())
        names << b->objectName();
    names.sort();
    return names;
}

// The object name of the first push button marked default, or an empty string when none is.
QString DefaultButtonName(const QWidget* ABox) {
    for (const QPushButton* b : ABox->findChildren<QPushButton*>()) {
        if (b->isDefault())
            return b->objectName();
    }
    return {};
}

TEST_F(MsgDlg_, EachButtonClosesWithItsModalResult) {
    const auto main = ShowWindow<QMainWindow>({40, 30, 640, 480});
    SetApplicationMainForm(main.get());
    // Each button's object name paired with the integer that MsgDlg is expected to return when
    // that button is clicked.
    const std::pair<const char*, int> cases[] = {
        {"OK", 1}, {"Cancel", 2}, {"Abort", 3}, {"Retry", 4}, {"Ignore", 5},   {"Yes", 6},
        {"No", 7}, {"Close", 8},  {"Help", 9},  {"All", 12},  {"NoToAll", 13}, {"YesToAll", 14},
    };
    // The action is armed before each call, because MsgDlg blocks in its own loop until the armed
    // action clicks.
    for (const auto& [button, result] : cases) {
        AnswerMsgDlg(button);
        EXPECT_EQ(MsgDlg("Choose one", mtCustom, KAllButtons), result) << button;
    }
}

TEST_F(MsgDlg_, ShowsOnlyTheButtonsOfTheSetWithTheTextAsIs) {
    const auto main = ShowWindow<QMainWindow>({40, 30, 640, 480});
    QStringList names;
    QString text;
    AnswerMsgDlg("No", [&](TMsgDlgForm* box) {
        names = ButtonNames(box);
        text = box->findChild<QLabel*>("Message")->text();
    });
    // The message holds markup and a line break, and the label is expected to show both unchanged.
    EXPECT_EQ(MsgDlg("Delete <b>x</b>?\nSecond line", mtConfirmation, mbYesNo, main.get()), mrNo);
    EXPECT_EQ(names, (QStringList{"No", "Yes"}));
    EXPECT_EQ(text, "Delete <b>x</b>?\nSecond line");
}

TEST_F(MsgDlg_, EscapePressesCancelElseNoElseOkAndClosingGivesCancel) {
    const auto main = ShowWindow<QMainWindow>({40, 30, 640, 480});
    SetApplicationMainForm(main.get());
    struct Case {
        TMsgDlgButtons buttons;
        bool close; // close from the title bar instead of pressing Escape
        int expected;
    };
    // Escape picks Cancel when present, else No, else OK. Closing from the title bar gives
    // mrCancel even when the set has no Cancel button.
    const Case cases[] = {
        {mbYesNoCancel, false, mrCancel},
        {mbYesNo, false, mrNo},
        {{mbOK}, false, mrOk},
        {{mbOK, mbHelp}, false, mrOk},
        {mbYesNo, true, mrCancel},
        {{mbYes, mbYesToAll, mbNoToAll}, true, mrCancel},
    };
    for (const Case& c : cases) {
        // Capturing c by reference works because the action runs during the MsgDlg call of the
        // same iteration.
        zumotest::WhenModalShown([&](QWidget* box) {
            if (c.close) {
                box->close();
                return;
            }
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &escape);
        });
        EXPECT_EQ(MsgDlg("Escape?", mtWarning, c.buttons), c.expected);
    }
    // Without Cancel, No or OK, Escape does nothing; the box waits for a button.
    bool stillOpen = false;
    zumotest::WhenModalShown([&](QWidget* box) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &escape);
        // Read right after Escape is handled; YesToAll is then clicked so that the box closes and
        // MsgDlg returns.
        stillOpen = box->isVisible();
        box->findChild<QPushButton*>("YesToAll")->click();
    });
    EXPECT_EQ(MsgDlg("Escape?", mtWarning, {mbYes, mbYesToAll, mbNoToAll}), mrYesToAll);
    EXPECT_TRUE(stillOpen);
}

TEST_F(MsgDlg_, DefaultButtonIsTheGivenOneElseOkElseYesElseRetry) {
    const auto main = ShowWindow<QMainWindow>({40, 30, 640, 480});
    SetApplicationMainForm(main.get());
    struct Case {
        TMsgDlgButtons buttons;
        std::optional<TMsgDlgBtn> given;
        const char* expected;
    };
    // Without a given button, OK wins over Yes and Yes over Retry. A given button that is outside
    // the set is ignored.
    const Case cases[] = {
        {mbOKCancel, std::nullopt, "OK"},
        {mbYesNoCancel, std::nullopt, "Yes"},
        {{mbOK, mbYes}, std::nullopt, "OK"},
        {mbAbortRetryIgnore, std::nullopt, "Retry"},
        {mbYesNo, mbNo, "No"},
        {mbYesAllNoAllCancel, mbYesToAll, "YesToAll"},
        {mbYesNo, mbCancel, "Yes"}, // not in the set: the usual rule
    };
    for (const Case& c : cases) {
        QString found;
        zumotest::WhenModalShown([&](QWidget* box) {
            found = DefaultButtonName(box);
            // Closing ends the call; only the default button seen in the box is checked, not the
            // result.
            box->close();
        });
        bool state = false;
        // Only MsgDlgCheckDef takes a default button, so the cases with one go through it, with a
        // throwaway check-box state.
        if (c.given)
            MsgDlgCheckDef("Default?", "Check", state, mtConfirmation, c.buttons, nullptr,
                           *c.given);
        else
            MsgDlg("Default?", mtConfirmation, c.buttons);
        EXPECT_EQ(found, c.expected);
    }
}

TEST_F(MsgDlg_, CentredOverTheOwnerOrElseTheMainWindow) {
    // Odd widths and heights make the halving in the centring formulas round down, so the rounding
    // is checked too.
    const auto main = ShowWindow<QMainWindow>({60, 50, 701, 521});
    const auto owner = ShowWindow<QWidget>({37, 23, 601, 401});
    auto* inner = new QWidget(owner.get());
    inner->setGeometry(100, 80, 251, 181);
    inner->show();
    SetApplicationMainForm(main.get());

    struct Case {
        QWidget* owner;
        QRect over; // screen rectangle of the window it concerns
        bool checkBox;
    };
    // An owner that is not a window is centred over by its own screen rectangle, while the
    // dialog's parent is the owner's top-level window; with no owner, the main window is used.
    const Case cases[] = {
        {owner.get(), owner->frameGeometry(), false},
        {nullptr, main->frameGeometry(), false},
        {inner, QRect(inner->mapToGlobal(QPoint(0, 0)), inner->size()), false},
        {owner.get(), owner->frameGeometry(), true},
    };
    for (const Case& c : cases) {
        QRect box;
        QString defaultButton;
        QWidget* parent = nullptr;
        int added = 0;
        AnswerMsgDlg("Yes", [&](TMsgDlgForm* dialog) {
            box = dialog->frameGeometry();
            defaultButton = DefaultButtonName(dialog);
            parent = dialog->parentWidget();
            if (QCheckBox* check = dialog->CheckBox(0))
                added = check->height() + 8;
        });
        bool state = false;
        const int result = c.checkBox ? MsgDlgCheckDef("Where?", "Check", state, mtConfirmation,
                                                       mbYesNo, c.owner, mbYes)
                                      : MsgDlg("Where?", mtConfirmation, mbYesNo, c.owner);
        EXPECT_EQ(result, mrYes);
        // For example, a frame at left 37 and 601 wide with a box 300 wide gives a left of 37 +
        // (601 - 300) / 2 = 187.
        EXPECT_EQ(box.left(), c.over.left() + (c.over.width() - box.width()) / 2);
        // A check box makes the box taller downwards; it was centred before.
        EXPECT_EQ(box.top(), c.over.top() + (c.over.height() - (box.height() - added)) / 2);
        EXPECT_EQ(defaultButton, "Yes");
        EXPECT_EQ(parent, c.owner ? c.owner->window() : main.get());
    }
}

TEST_F(MsgDlg_, BeforeTheMainWindowExistsThePlainBoxIsCentredOnTheScreen) {
    // Relies on WidgetTest having cleared the main form before the test.
    ASSERT_EQ(ApplicationMainForm(), nullptr);
    for (const bool initial : {true, false}) {
        bool hasCheckBox = true;
        QRect box;
        QString defaultButton;
        AnswerMsgDlg("No", [&](TMsgDlgForm* dialog) {
            hasCheckBox = dialog->findChild<QCheckBox*>() != nullptr;
            box = dialog->frameGeometry();
            defaultButton = DefaultButtonName(dialog);
        });
        bool state = initial;
        // Before a main window exists, the box is plain: no check box is added, the state comes
        // back unchanged, and the given default No is not applied, so Yes is the default.
        EXPECT_EQ(MsgDlgCheckDef("Required libraries can not be found.", "Check", state, mtWarning,
                                 mbYesNo, nullptr, mbNo),
                  mrNo);
        EXPECT_EQ(state, initial);
        EXPECT_FALSE(hasCheckBox);
        EXPECT_EQ(defaultButton, "Yes");
        // A Manhattan distance of up to 2 pixels allows for rounding when the box size is halved.
        const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
        EXPECT_LE((box.center() - screenCentre).manhattanLength(), 2)
            << box.center().x() << "," << box.center().y();
    }
}

TEST_F(MsgDlg_, TheCheckBoxStateGoesBackToTheCaller) {
    const auto main = ShowWindow<QMainWindow>({40, 30, 640, 480});
    struct Case {
        bool initial;
        bool click;
        const char* answer;
        int result;
        bool expected;
    };
    // The returned state is the initial one, toggled when the check box is clicked, whichever
    // button answers, NoToAll included.
    const Case cases[] = {
        {false, true, "Yes", mrYes, true},
        {true, false, "No", mrNo, true},
        {true, true, "NoToAll", mrNoToAll, false},
    };
    for (const Case& c : cases) {
        QString text;
        // Starts opposite to the initial state, so a box that is never inspected fails the
        // comparison below.
        bool shownChecked = !c.initial;
        AnswerMsgDlg(c.answer, [&](TMsgDlgForm* box) {
            QCheckBox* check = box->CheckBox(0);
            ASSERT_TRUE(check);
            // Only one check-box text is passed, so there is no second check box.
            EXPECT_FALSE(box->CheckBox(1));
            text = check->text();
            shownChecked = check->isChecked();
            if (c.click)
                check->click();
        });
        bool state = c.initial;
        // The check-box text is shown exactly as given, ampersand included.
        EXPECT_EQ(MsgDlgCheckDef("Are you sure you want to overwrite the item?\n\"a\"",
                                 "&Marge Directory", state, mtConfirmation,
                                 {mbYes, mbNo, mbNoToAll, mbYesToAll}, main.get(), mbYes),
                  c.result);
        EXPECT_EQ(text, "&Marge Directory");
        EXPECT_EQ(shownChecked, c.initial);
        EXPECT_EQ(state, c.expected);
    }
}

TEST_F(MsgDlg_, TheSecondCheckBoxCanChangeOnlyWhileTheFirstIsUnchecked) {
    const auto main = ShowWindow<QMainWindow>({40, 30, 640, 480});
    SetApplicationMainForm(main.get());

    // First checked: the second starts disabled; unchecking the first enables it.
    bool first = true, second = false;
    bool disabledAtFirst = false, enabledAfter = false;
    // Order matters: the first check box is unchecked before the second, which is disabled until
    // then, is clicked.
    AnswerMsgDlg("Yes", [&](TMsgDlgForm* box) {
        disabledAtFirst = !box->CheckBox(1)->isEnabled();
        box->CheckBox(0)->click();
        enabledAfter = box->CheckBox(1)->isEnabled();
        box->CheckBox(1)->click();
    });
    EXPECT_EQ(MsgDlgCheck2Def("Overwrite?", "Move &Trash", "&Marge Folder", first, second,
                              mtConfirmation, mbYesNo, nullptr, mbYes),
              mrYes);
    EXPECT_TRUE(disabledAtFirst);
    EXPECT_TRUE(enabledAfter);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);

    // The second state comes back also when the first disabled it.
    first = false;
    second = false;
    // The second is checked first; checking the first then disables it, yet its checked state
    // still comes back.
    AnswerMsgDlg("No", [&](TMsgDlgForm* box) {
        box->CheckBox(1)->click();
        box->CheckBox(0)->click();
        EXPECT_FALSE(box->CheckBox(1)->isEnabled());
    });
    EXPECT_EQ(MsgDlgCheck2Def("Overwrite?", "Move &Trash", "&Marge Folder", first, second,
                              mtConfirmation, mbYesNo, nullptr, mbYes),
              mrNo);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
}

TEST_F(MsgDlg_, CheckBoxesLieAlongTheBottomEdge) {
    for (const int count : {1, 2}) {
        // Built directly without running it, so its geometry can be read right after the check
        // boxes are added.
        TMsgDlgForm box("Are you sure you want to overwrite the item?", mtConfirmation, mbYesNo,
                        nullptr);
        box.move(100, 90);
        const QSize before = box.size();
        const QStringList texts = QStringList{"Move &Trash", "&Marge Folder"}.mid(0, count);
        box.AddCheckBoxes(texts, {true, false});
        const int h = box.CheckBox(0)->height();
        EXPECT_EQ(box.pos(), QPoint(100, 90));
        // With two check boxes of height h, the box grows by 2h + 8, and check box i's top is
        // height - (2 - i)h - 8, so they stack above an 8-pixel bottom margin, 16 pixels from the
        // left, reaching the right edge.
        EXPECT_EQ(box.height(), before.height() + count * h + 8);
        for (int i = 0; i < count; ++i) {
            const QRect g = box.CheckBox(i)->geometry();
            EXPECT_EQ(g.left(), 16);
            EXPECT_EQ(g.top(), box.height() - (count - i) * h - 8);
            EXPECT_EQ(g.left() + g.width(), box.width());
        }
        EXPECT_TRUE(box.CheckBox(0)->isChecked());
        EXPECT_EQ(box.CheckBox(count), nullptr);
    }
    // A check-box text wider than the message widens the box instead of being cut off.
    TMsgDlgForm box("Short", mtInformation, {mbOK}, nullptr);
    // A text of 200 characters, far wider than the short message.
    box.AddCheckBoxes({QString(200, u'W')}, {false});
    EXPECT_GE(box.width(), 16 + box.CheckBox(0)->sizeHint().width());
}

TEST_F(MsgDlg_, ThePointerGoesToTheDefaultButtonOnlyWhenTheDesktopAsks) {
    const auto main = ShowWindow<QMainWindow>({40, 30, 640, 480});
    SetApplicationMainForm(main.get());
    // Waits until the application is active before any box is shown, so the pointer check runs
    // while it is active.
    main->activateWindow();
    ASSERT_TRUE(zumotest::waitFor(
        [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    for (const bool snap : {false, true}) {
        // With snapping on, the box moves the pointer to the centre of its default button, here
        // No; with it off, the pointer stays at (3, 4).
        SetDesktopSnapToDefaultButton(snap);
        const QPoint start(3, 4);
        QCursor::setPos(start);
        QPoint pointer, centre;
        AnswerMsgDlg("No", [&](TMsgDlgForm* box) {
            pointer = QCursor::pos();
            QPushButton* no = box->Button(mbNo);
            centre = no->mapToGlobal(QPoint(no->width() / 2, no->height() / 2));
        });
        bool state = false;
        MsgDlgCheckDef("Pointer?", "Check", state, mtConfirmation, mbYesNo, nullptr, mbNo);
        EXPECT_EQ(pointer, snap ? centre : start) << "snap " << snap;
    }
}

} // namespace
