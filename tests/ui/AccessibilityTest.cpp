// What a screen reader gets from the windows: the accessibility tree of the signed-in main
// window, of every page of the options dialog and of the other dialogs names every control a
// user operates; and the panes and commands of the main window are reached from the keyboard.
#include "BrowseTestSupport.h"
#include "ModalDriver.h"
#include "client/ZumoDirectAccess.h"
#include "client/ZumoFileSystem4.h"
#include "common/widgets/MsgDlgForm.h"
#include "ui/AboutForm.h"
#include "ui/DebugForm.h"
#include "ui/DirectAccessEditForm.h"
#include "ui/DirectAccessListForm.h"
#include "ui/MakeDirForm.h"
#include "ui/PinInputForm.h"
#include "ui/PinSetupForm.h"
#include "ui/PropertyForm.h"
#include "ui/RenameForm.h"
#include "ui/SetupForm.h"
#include "ui/SigninForm.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <utility>

using namespace zumotest;

namespace {

// The controls a user operates, by the word the report uses for each.
const std::pair<QAccessible::Role, const char*> kInteractiveRoles[] = {
    {QAccessible::Button, "button"},
    {QAccessible::ButtonMenu, "menu button"},
    {QAccessible::ButtonDropDown, "drop-down button"},
    {QAccessible::ButtonDropGrid, "drop-down grid button"},
    {QAccessible::CheckBox, "check box"},
    {QAccessible::RadioButton, "radio button"},
    {QAccessible::ComboBox, "combo box"},
    {QAccessible::EditableText, "edit"},
    {QAccessible::SpinBox, "spin box"},
    {QAccessible::Slider, "slider"},
    {QAccessible::List, "list"},
    {QAccessible::Tree, "tree"},
    {QAccessible::Table, "table"},
    {QAccessible::PageTab, "tab"},
    {QAccessible::MenuItem, "menu item"},
    // A picture says nothing without a text of its own.
    {QAccessible::Graphic, "picture"},
};

const char* InteractiveRole(QAccessible::Role ARole) {
    for (const auto& [role, word] : kInteractiveRoles) {
        if (role == ARole)
            return word;
    }
    return nullptr;
}

// "check box CheckBox_FullSSL (QCheckBox)", or the path of roles for a part without an object.
QString Describe(QAccessibleInterface* AInterface, const char* ARole, const QString& APath) {
    const QObject* object = AInterface->object();
    if (!object)
        return QString::fromLatin1(ARole) + QStringLiteral(" at ") + APath;
    const QString name =
        object->objectName().isEmpty() ? QStringLiteral("<unnamed>") : object->objectName();
    return QString::fromLatin1(ARole) + u' ' + name + QStringLiteral(" (") +
           QString::fromLatin1(object->metaObject()->className()) + u')';
}

// Walks the visible part of the tree below AInterface (child() recursively) and adds every
// control of the table whose name is empty.
void CollectUnnamed(QAccessibleInterface* AInterface, const QString& APath, int ADepth,
                    QStringList& AUnnamed) {
    if (!AInterface || !AInterface->isValid() || AInterface->state().invisible || ADepth > 40)
        return;
    const char* role = InteractiveRole(AInterface->role());
    if (role && AInterface->text(QAccessible::Name).trimmed().isEmpty()) {
        const QString text = Describe(AInterface, role, APath);
        if (!AUnnamed.contains(text))
            AUnnamed << text;
    }
    for (int i = 0; i < AInterface->childCount(); ++i)
        CollectUnnamed(AInterface->child(i), APath + u'/' + QString::number(i), ADepth + 1,
                       AUnnamed);
}

QStringList UnnamedControls(QWidget* AWindow) {
    QStringList unnamed;
    CollectUnnamed(QAccessible::queryAccessibleInterface(AWindow), QStringLiteral("window"), 0,
                   unnamed);
    return unnamed;
}

// One control a line, for the failure message.
std::string Lines(const QStringList& AControls) {
    return AControls.join(u'\n').toStdString();
}

QString AccessibleName(QObject* AObject) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(AObject);
    return iface ? iface->text(QAccessible::Name) : QString();
}

class AccessibilityTest : public BrowseTest {
protected:
    // A client with an empty settings file in the test's folder.
    std::unique_ptr<TZumoFileSystem4> Client() {
        WriteTextFile(InstalledIni(), QByteArray());
        return std::make_unique<TZumoFileSystem4>(InstalledIni());
    }
    static QAction* Action(TExplorerForm& AForm, const char* AName) {
        return Child<QAction>(AForm, AName);
    }
};

TEST_F(AccessibilityTest, TheSignedInMainWindowNamesEveryControl) {
    auto form = SignedInForm();
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk", "Pictures"}));
    // The panes that start hidden are shown, so that their controls are in the tree.
    Action(*form, "Act_StreamView")->trigger();
    Action(*form, "Act_Preview")->trigger();
    ASSERT_TRUE(Child<QTreeView>(*form, "StreamListView")->isVisible());
    ASSERT_TRUE(Child<QWidget>(*form, "PreviewPanel")->isVisible());
    // A picture in the preview pane.
    auto* picture = Child<QLabel>(*form, "PreviewImage");
    List(*form)->setFocus();
    SelectOnly(*form, {QStringLiteral("Sunset.jpg")});
    ASSERT_TRUE(waitFor([&] { return picture->isVisible() && !picture->pixmap().isNull(); }));

    const QStringList unnamed = UnnamedControls(form.get());
    EXPECT_TRUE(unnamed.isEmpty()) << "controls without a name:\n" << Lines(unnamed);
    // The panes' names are their own, not the texts they happen to show.
    EXPECT_EQ(AccessibleName(Tree(*form)), QStringLiteral("Folders"));
    EXPECT_EQ(AccessibleName(List(*form)), QStringLiteral("Files"));
    EXPECT_EQ(AccessibleName(Child<QTreeView>(*form, "StreamListView")),
              QStringLiteral("Stream List"));
    EXPECT_EQ(AccessibleName(Child<QWidget>(*form, "PreviewPanel")), QStringLiteral("Preview"));
    EXPECT_EQ(AccessibleName(picture), QStringLiteral("Sunset.jpg"));

    // The box that Select Find asks with.
    QAction* find = Action(*form, "Act_SelectFind");
    ASSERT_TRUE(waitFor([&] { return find->isEnabled(); }));
    QStringList findUnnamed{QStringLiteral("the box did not show")};
    WhenModalShown([&](QWidget* ADialog) {
        findUnnamed = UnnamedControls(ADialog);
        qobject_cast<QDialog*>(ADialog)->reject();
    });
    find->trigger();
    EXPECT_TRUE(findUnnamed.isEmpty()) << Lines(findUnnamed);
}

TEST_F(AccessibilityTest, EveryPageOfTheOptionsDialogNamesEveryControl) {
    auto client = Client();
    TSetupForm form;
    form.ZumoFs = client.get();
    form.LoadConfig();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QStringList unnamed;
    for (int page = 0; page < form.PageControl_OptionPage->count(); ++page) {
        form.PageControl_OptionPage->setCurrentIndex(page);
        for (const QString& control : UnnamedControls(&form)) {
            if (!unnamed.contains(control))
                unnamed << control;
        }
    }
    EXPECT_TRUE(unnamed.isEmpty()) << "controls without a name:\n" << Lines(unnamed);
}

TEST_F(AccessibilityTest, EveryOtherDialogNamesEveryControl) {
    TZumoItem file;
    file.ItemType = piFile;
    file.ItemName = QStringLiteral("Sunset.jpg");
    file.Size = 61440;
    TZumoDirectAccess host;
    host.SetCaption(QStringLiteral("Main Disk"));
    host.SetHost(QStringLiteral("192.168.1.20"));
    host.SetPort(1000);
    TZumoDirectAccessList hosts;
    hosts.Add(host);
    const std::pair<const char*, std::function<QWidget*()>> dialogs[] = {
        {"sign-in", [] { return new TSigninForm; }},
        {"PIN", [] { return new TPinInputForm; }},
        {"PIN setting", [] { return new TPinSetupForm; }},
        {"rename", [] { return new TRenameForm(QStringLiteral("Sunset.jpg"), false); }},
        {"new folder", [] { return new TMakeDirForm(nullptr); }},
        {"about", [] { return new TAboutForm; }},
        {"property sheet",
         [&] {
             auto* sheet = new TPropertyForm;
             sheet->LoadZumoData(&file, nullptr);
             return sheet;
         }},
        {"direct-access list", [&] { return new TDirectAccessListForm(hosts, nullptr); }},
        {"direct-access entry", [&] { return new TDirectAccessEditForm(host); }},
        {"confirmation",
         [] {
             auto* box =
                 new TMsgDlgForm(QStringLiteral("Delete?"), mtConfirmation, mbYesNo, nullptr);
             box->AddCheckBoxes({QStringLiteral("&Skip the trash")}, {false});
             return box;
         }},
        {"error",
         [] { return new TMsgDlgForm(QStringLiteral("Failed."), mtError, {mbOK}, nullptr); }},
        {"request log", [] { return new TDebugForm; }},
    };
    for (const auto& [title, make] : dialogs) {
        std::unique_ptr<QWidget> dialog(make());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get())) << title;
        const QStringList unnamed = UnnamedControls(dialog.get());
        EXPECT_TRUE(unnamed.isEmpty()) << title << " has controls without a name:\n"
                                       << Lines(unnamed);
    }
}

// Tab goes from pane to pane of the main window, round.
TEST_F(AccessibilityTest, TabWalksThroughThePanes) {
    auto form = SignedInForm();
    Action(*form, "Act_StreamView")->trigger();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* streams = Child<QTreeView>(*form, "StreamListView");
    Tree(*form)->setFocus();
    ASSERT_TRUE(waitFor([&] { return Tree(*form)->hasFocus(); }));
    const QWidget* expected[] = {List(*form), streams, Tree(*form)};
    for (const QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next)
            << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName())
                                            : "no focus");
    }
}

// The order of the list, otherwise a click on a column title, has keys of its own: the same key
// again reverses it.
TEST_F(AccessibilityTest, TheListIsOrderedByKeys) {
    auto form = SignedInForm();
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk", "Pictures"}));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    List(*form)->setFocus();
    const struct {
        Qt::Key Key;
        TZumoSortType Order;
    } steps[] = {
        {Qt::Key_2, psSize},       {Qt::Key_2, psSizeDesc},       {Qt::Key_3, psDate},
        {Qt::Key_4, psCreateDate}, {Qt::Key_4, psCreateDateDesc}, {Qt::Key_1, psName},
        {Qt::Key_1, psNameDesc},
    };
    for (const auto& step : steps) {
        QTest::keyClick(List(*form), step.Key, Qt::ControlModifier);
        EXPECT_EQ(int(form->SortType()), int(step.Order)) << "Ctrl+" << char(step.Key);
    }
}

} // namespace
