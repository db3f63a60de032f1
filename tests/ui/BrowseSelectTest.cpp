// Working with the rows of a folder: type-ahead, find-and-select (and its patterns), the item
// counts and sizes of the status bar, which commands are enabled when, the "Please wait..."
// panel, the file-type icons and the menus brought up to date as they open.
#include "BrowseTestSupport.h"
#include "common/SizeFormat.h"
#include "ui/FileListModel.h"
#include "ui/FindSelectPattern.h"

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItem>
#include <QTest>
#include <QTreeView>
#include <map>

using namespace zumotest;

namespace {

TEST(FindSelectPatternTest, SlashesRegularExpressionsMasksAndSubstrings) {
    struct Case {
        const char* Pattern;
        const char* Name;
        bool Match;
    };
    const Case cases[] = {
        {"/img\\d+/", "IMG001.JPG", true},   // between slashes, without regard to case
        {"/img\\d+/", "photo IMG12", true},  // anywhere in the name
        {"/img\\d+/", "img.jpg", false},     //
        {"/^img\\d+", "IMG001.JPG", true},   // the closing slash may be left out
        {"  /^a.c/  ", "abc", true},         // blanks around do not count
        {"/[unclosed/", "[unclosed", false}, // an expression that does not compile
        {"*.jpg", "Holiday.JPG", true},      // masks
        {"*.jpg", "Holiday.png", false},     //
        {"img??.*", "IMG01.gif", true},      //
        {"abc", "xxABCyy", true},            // a substring in any letter case
        {"abc", "ab c", false},              //
        {"//", "a//b", true},                // two slashes alone are a plain substring
        {"//", "ab", false},                 //
        {"/a", "x/ay", true},                // so is a slash with one character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Pattern) + " ~ " + c.Name);
        EXPECT_EQ(TFindSelectPattern(QString::fromUtf8(c.Pattern)).Matches(c.Name), c.Match);
    }
    EXPECT_TRUE(TFindSelectPattern(QStringLiteral("   ")).IsEmpty());
}

class BrowseSelectTest : public BrowseTest {
protected:
    static QString CurrentRowName(TExplorerForm& AForm) {
        const QModelIndex current = List(AForm)->currentIndex();
        return List(AForm)->selectionModel()->isSelected(current) ? current.data().toString()
                                                                  : QString();
    }
    static int SelectedCount(TExplorerForm& AForm) {
        return int(List(AForm)->selectionModel()->selectedRows().size());
    }
    static TFileListModel* Model(TExplorerForm& AForm) {
        return qobject_cast<TFileListModel*>(List(AForm)->model());
    }
};

TEST_F(BrowseSelectTest, TypeAheadSelectsByInitialForwardAndWithShiftBackward) {
    auto form = SignedInForm();
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk"}));
    QTreeView* list = List(*form);
    list->setFocus();
    list->clearSelection();
    struct Step {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        const char* Selected; // rows: Documents, Many files, Media, Pictures, Readme.txt
    };
    const Step steps[] = {
        {Qt::Key_M, Qt::NoModifier, "Many files"},
        {Qt::Key_M, Qt::NoModifier, "Media"},
        {Qt::Key_M, Qt::NoModifier, "Media"},         // no further M below: no change
        {Qt::Key_M, Qt::ShiftModifier, "Many files"}, // upward
        {Qt::Key_M, Qt::ShiftModifier, "Many files"}, // no M above it
        {Qt::Key_R, Qt::NoModifier, "Readme.txt"},    // not an M: from the first row
        {Qt::Key_Q, Qt::NoModifier, "Readme.txt"},    // no name begins with Q
        {Qt::Key_D, Qt::ShiftModifier, "Documents"},  // upward from the last row
        {Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, "Documents"}, // other modifiers
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Selected);
        QTest::keyClick(list, step.Key, step.Modifiers);
        EXPECT_EQ(CurrentRowName(*form), QString::fromUtf8(step.Selected));
        EXPECT_EQ(SelectedCount(*form), 1);
    }
}

// The pattern is asked for in an input box pre-filled with the previous one; the matching rows
// replace the selection, and the first of them becomes the list's row with the focus.
TEST_F(BrowseSelectTest, FindAndSelectReplacesTheSelectionWithTheMatches) {
    auto form = SignedInForm();
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk", "Many files"}));
    struct Case {
        const char* Pattern;
        int Count;
        const char* First;
    };
    const Case cases[] = {
        {"/item 00001\\d\\./", 10, "Item 000010.txt"},
        {"*5.txt", 250, "Item 000005.txt"},
        {"  ITEM 0025  ", 1, "Item 002500.txt"},
        {"//", 0, ""},
    };
    QString previous;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Pattern);
        SelectOnly(*form, {"Item 000001.txt"});
        Tree(*form)->setFocus();
        ModalScript script({[&](QWidget* ADialog) {
            EXPECT_EQ(ADialog->windowTitle(), QStringLiteral("Find and Select"));
            EXPECT_NE(ADialog->findChild<QLabel*>(), nullptr);
            auto* edit = ADialog->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), previous);
            edit->setText(QString::fromUtf8(c.Pattern));
            qobject_cast<QInputDialog*>(ADialog)->accept();
        }});
        Child<QAction>(*form, "Act_SelectFind")->trigger();
        EXPECT_EQ(script.Shown(), 1);
        previous = QString::fromUtf8(c.Pattern).trimmed();
        EXPECT_EQ(SelectedCount(*form), c.Count);
        if (c.Count > 0) {
            EXPECT_EQ(CurrentRowName(*form), QString::fromUtf8(c.First));
            EXPECT_EQ(form->focusWidget(), List(*form));
        }
    }
    // A blank pattern changes nothing.
    SelectOnly(*form, {"Item 000001.txt"});
    ModalScript blank({[](QWidget* ADialog) {
        ADialog->findChild<QLineEdit*>()->setText(QStringLiteral("   "));
        qobject_cast<QInputDialog*>(ADialog)->accept();
    }});
    Child<QAction>(*form, "Act_SelectFind")->trigger();
    EXPECT_EQ(SelectedCount(*form), 1);
}

TEST_F(BrowseSelectTest, ItemCountsAndSizesOfTheSelection) {
    auto form = SignedInForm();
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk", "Pictures"}));
    const TFileListModel* model = Model(*form);
    qint64 total = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        total += model->ItemAt(row)->ItemType == piFile ? model->ItemAt(row)->Size : 0;
    const qint64 sunset = model->ItemAt(RowOf(*form, QStringLiteral("Sunset.jpg")))->Size;
    const auto kb = [](qint64 ASize) { return KByte(ASize, false, false, false); };
    ASSERT_GT(sunset, 0);
    struct Case {
        QStringList Selected;
        QString Panel;
    };
    const Case cases[] = {
        {{}, "4 Items - " + kb(total)},
        {{"Sunset.jpg"}, "4 Items - " + kb(sunset) + u'/' + kb(total)},
        {{"Holidays 2023", "Sunset.jpg"}, "2/4 Items - " + kb(sunset) + u'/' + kb(total)},
        {{"Holidays 2023"}, "4 Items - " + kb(total)},
        {{"Holidays 2023", "Circles.jpg", "Ocean waves.png", "Sunset.jpg"},
         "4 Items - " + kb(total)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Selected.join(u',').toStdString());
        SelectOnly(*form, c.Selected);
        EXPECT_TRUE(waitFor([&] { return Status(*form, 0) == c.Panel; }))
            << Status(*form, 0).toStdString();
    }
}

// The enabled state of the commands, 200 ms after the selection (or the focus) changed.
TEST_F(BrowseSelectTest, CommandsAreEnabledByTheStateOfTheWindow) {
    const std::vector<const char*> names{
        "Act_Signin",        "Act_Signout",     "Act_Reload",       "Act_Download",
        "Act_DownloadRoot",  "Act_SelectAll",   "Act_Upload",       "Act_ParentDirectory",
        "Act_StreamClear",   "Act_StreamStart", "Act_StreamCancel", "Act_Property",
        "Act_MakeDirectory", "Act_Rename",      "Act_Delete",       "Act_Cut",
        "Act_Copy",          "Act_Paste"};
    // One letter per command above: 1 enabled, 0 disabled.
    const auto expect = [&](TExplorerForm& AForm, const char* AStates) {
        const auto matches = [&] {
            for (size_t i = 0; i < names.size(); ++i) {
                if (Child<QAction>(AForm, names[i])->isEnabled() != (AStates[i] == '1'))
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(waitFor(matches)) << AStates;
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(Child<QAction>(AForm, names[i])->isEnabled(), AStates[i] == '1') << names[i];
    };
    {
        WriteSettings();
        auto signedOut = NewForm();
        ShowForm(*signedOut);
        expect(*signedOut, "100000000000000000");
    }
    auto form = SignedInForm();
    ShowForm(*form);
    // The root, a device row selected in the list.
    List(*form)->setFocus();
    SelectOnly(*form, {"Home Dock"});
    expect(*form, "011000000001000000");
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk"}));
    // A service: a file selected in the list.
    List(*form)->setFocus();
    SelectOnly(*form, {"Readme.txt"});
    expect(*form, "011111110001111111");
    // Nothing selected.
    List(*form)->clearSelection();
    expect(*form, "011001110000100001");
    // The tree has the focus: its selected node (the service) is the selected item.
    Tree(*form)->setFocus();
    SelectOnly(*form, {"Media"});
    expect(*form, "011001110001100001");
    // The stream list shown, without rows.
    form->ShowStreamList(true);
    List(*form)->setFocus();
    SelectOnly(*form, {"Media"});
    expect(*form, "011111110001111111");
    EXPECT_TRUE(Child<QAction>(*form, "Act_DeleteShift")->isEnabled());
}

// "Please wait..." appears over the list when a read has not answered for 3.2 seconds.
TEST_F(BrowseSelectTest, WaitPanelShowsWhileAReadTakesLong) {
    auto form = SignedInForm();
    auto* panel = Child<QLabel>(*form, "Panel_DirLoadWait");
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk"}));
    ASSERT_TRUE(Server().setFaults({.stallMs = 5000}));
    Tree(*form)->setCurrentIndex(Node(*form, {"Home Dock", "Main Disk", "Media"})->index());
    EXPECT_FALSE(panel->isVisible());
    // Nothing in panel 0 while the read runs.
    EXPECT_TRUE(Status(*form, 0).isEmpty());
    ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
    const QWidget* list = List(*form);
    EXPECT_EQ(panel->pos(),
              QPoint((list->width() - panel->width()) / 2, (list->height() - panel->height()) / 2));
    ASSERT_TRUE(WaitIdle(*form));
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(BrowseSelectTest, FileTypeIconsAreKeptPerExtension) {
    auto form = SignedInForm();
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk", "Pictures"}));
    const auto icon = [&](const char* AName) {
        return RowIndex(*form, RowOf(*form, QString::fromUtf8(AName)))
            .data(Qt::DecorationRole)
            .value<QIcon>();
    };
    EXPECT_FALSE(icon("Sunset.jpg").isNull());
    // One picture per extension, fetched once.
    EXPECT_EQ(icon("Sunset.jpg").cacheKey(), icon("Circles.jpg").cacheKey());
    EXPECT_FALSE(icon("Ocean waves.png").isNull());
    EXPECT_FALSE(icon("Holidays 2023").isNull());
}

TEST_F(BrowseSelectTest, MenusShowTheStateOfThePanesAsTheyOpen) {
    auto form = SignedInForm();
    auto* streamView = Child<QAction>(*form, "Act_StreamView");
    auto* preview = Child<QAction>(*form, "Act_Preview");
    form->ShowStreamList(true);
    QMetaObject::invokeMethod(Child<QMenu>(*form, "mn_View"), "aboutToShow");
    EXPECT_TRUE(streamView->isChecked());
    EXPECT_FALSE(preview->isChecked());
    form->ShowStreamList(false);
    QMetaObject::invokeMethod(Child<QMenu>(*form, "PopupMenu_FileList"), "aboutToShow");
    EXPECT_FALSE(streamView->isChecked());
}

} // namespace
