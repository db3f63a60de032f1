// The pointer on the default button, and controls switched by their Tag number.
#include "WidgetTestSupport.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using zumotest::ShowWindow;
using DialogHelpers = zumotest::WidgetTest;

// The pointer moves only after SetDesktopSnapToDefaultButton(true), only for a non-null window and
// only while some button is default; each other case leaves it at start.
TEST_F(DialogHelpers, ThePointerMovesToTheLastDefaultButtonWhenTheDesktopAsks) {
    const auto window = ShowWindow<QWidget>({50, 60, 300, 200});
    auto* layout = new QVBoxLayout(window.get());
    QPushButton* buttons[3];
    for (QPushButton*& b : buttons) {
        b = new QPushButton("Button", window.get());
        layout->addWidget(b);
    }
    // Outside a dialog, several buttons can be marked default; the last one counts.
    buttons[0]->setDefault(true);
    buttons[1]->setDefault(true);
    // Activating the layout gives the buttons their geometry now, so the centre computed below is
    // where the call will aim.
    layout->activate();
    const QPoint start(5, 6);
    const QPoint centre =
        buttons[1]->mapToGlobal(QPoint(buttons[1]->width() / 2, buttons[1]->height() / 2));

    // start lies outside the window, which is placed at (50, 60), so it cannot be mistaken for the
    // button's centre.
    QCursor::setPos(start);
    MoveMouseCursorToDefaultButton(window.get()); // the desktop does not ask
    EXPECT_EQ(QCursor::pos(), start);

    SetDesktopSnapToDefaultButton(true);
    MoveMouseCursorToDefaultButton(nullptr);
    EXPECT_EQ(QCursor::pos(), start);
    MoveMouseCursorToDefaultButton(window.get());
    EXPECT_EQ(QCursor::pos(), centre);

    QCursor::setPos(start);
    buttons[0]->setDefault(false);
    buttons[1]->setDefault(false);
    MoveMouseCursorToDefaultButton(window.get()); // no default button
    EXPECT_EQ(QCursor::pos(), start);
}

// One label sits on a nested page, so the search must reach grandchildren. The action also bears
// tag 11 but is not a widget, and the tag-12 and untagged controls must stay as they are.
TEST_F(DialogHelpers, SetEnabledFromTagSwitchesTheControlsOfThatTagOnly) {
    QWidget owner;
    auto* page = new QWidget(&owner);
    QWidget* tagged11[] = {new QLabel("Min file size:", page), new QLineEdit(page)};
    QWidget* tagged12 = new QLineEdit(page);
    QWidget* untagged = new QLineEdit(&owner);
    auto* action = new QAction("Action", &owner);
    for (QWidget* w : tagged11)
        SetComponentTag(w, 11);
    SetComponentTag(tagged12, 12);
    SetComponentTag(action, 11);
    EXPECT_EQ(ComponentTag(tagged12), 12);
    EXPECT_EQ(ComponentTag(untagged), 0);

    // Snapshot of every widget's enabled flag followed by the action's, compared whole to show
    // that a call changed nothing.
    auto states = [&] {
        QList<bool> s;
        for (QWidget* w : owner.findChildren<QWidget*>())
            s << w->isEnabled();
        return s << action->isEnabled();
    };

    SetEnabledFromTag(&owner, 11, false);
    for (QWidget* w : tagged11)
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(tagged12->isEnabled());
    EXPECT_TRUE(untagged->isEnabled());
    EXPECT_TRUE(action->isEnabled()); // not a visual control

    const QList<bool> before = states();
    SetEnabledFromTag(&owner, 99, false); // no control bears it
    SetEnabledFromTag(&owner, 99, true);
    EXPECT_EQ(states(), before);

    SetEnabledFromTag(&owner, 11, true);
    for (QWidget* w : tagged11)
        EXPECT_TRUE(w->isEnabled());
}

// With nothing registered, a top-level QMainWindow is returned. A registered widget takes
// precedence, and once it is destroyed the top-level main window is found again.
TEST_F(DialogHelpers, TheMainWindowIsTheRegisteredOneElseATopLevelMainWindow) {
    EXPECT_EQ(ApplicationMainForm(), nullptr);
    QMainWindow main;
    EXPECT_EQ(ApplicationMainForm(), &main);
    QWidget other;
    SetApplicationMainForm(&other);
    EXPECT_EQ(ApplicationMainForm(), &other);
    {
        QWidget gone;
        SetApplicationMainForm(&gone);
    }
    EXPECT_EQ(ApplicationMainForm(), &main);
}

} // namespace
