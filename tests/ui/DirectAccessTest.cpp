// The direct-access dialogs: the editor's OK rule and what it writes, the list's Add, Edit and
// Delete and its "changed" result, and the main window storing a change in the client and its
// settings.
#include "ModalDriver.h"
#include "UiTestSupport.h"
#include "client/ZumoFileSystem4.h"
#include "common/widgets/MsgDlg.h"
#include "ui/DirectAccessEditForm.h"
#include "ui/DirectAccessListForm.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace zumotest;

namespace {

class DirectAccessTest : public UiTest {
protected:
    static TZumoDirectAccess Entry() {
        return TZumoDirectAccess(QStringLiteral("d1,s1,nas.local,3333,-1,Home"));
    }
    // Runs AFill on the next editor and confirms it with OK.
    static void FillEditorWith(std::function<void(TDirectAccessEditForm*)> AFill) {
        WhenModalShown([AFill](QWidget* ADialog) {
            auto* editor = qobject_cast<TDirectAccessEditForm*>(ADialog);
            ASSERT_NE(editor, nullptr);
            AFill(editor);
            ASSERT_TRUE(editor->Button_Ok->isEnabled());
            editor->Button_Ok->click();
        });
    }
};

TEST_F(DirectAccessTest, EditorOkNeedsFiveFilledFieldsAndARealChange) {
    struct Case {
        const char* Name;
        std::function<void(TDirectAccessEditForm&)> Change;
        bool Enabled;
    };
    // Each case starts a fresh editor from `Entry()` and makes one change. OK is enabled only when
    // all five text fields are non-blank after trimming and some value differs from the start.
    // Host comparison is trimmed but case-sensitive: `NAS.local` counts as a change, while `"
    // nas.local "` counts as the same host.
    const Case cases[] = {
        {"nothing changed", [](TDirectAccessEditForm&) {}, false},
        {"host letter case",
         [](TDirectAccessEditForm& F) { F.LabeledEdit_Host->setText("NAS.local"); }, true},
        {"blanks around the host",
         [](TDirectAccessEditForm& F) { F.LabeledEdit_Host->setText("  nas.local "); }, false},
        {"name cleared", [](TDirectAccessEditForm& F) { F.LabeledEdit_Name->setText(""); }, false},
        {"device id blanks",
         [](TDirectAccessEditForm& F) { F.LabeledEdit_DeviceId->setText("   "); }, false},
        {"service id changed",
         [](TDirectAccessEditForm& F) { F.LabeledEdit_ServiceId->setText("s2"); }, true},
        {"port emptied", [](TDirectAccessEditForm& F) { F.LabeledEdit_Port->setText(""); }, false},
        {"port emptied and refilled",
         [](TDirectAccessEditForm& F) {
             // Emptying and then retyping the same port leaves OK off, because the rule compares
             // current values with the entry, not whether any edit happened.
             F.LabeledEdit_Port->setText("");
             F.LabeledEdit_Port->setText("3333");
         },
         false},
        {"port changed", [](TDirectAccessEditForm& F) { F.LabeledEdit_Port->setText("3334"); },
         true},
        {"switch toggled", [](TDirectAccessEditForm& F) { F.CheckBox_Enabled->click(); }, true},
        {"switch toggled back",
         [](TDirectAccessEditForm& F) {
             // Two clicks return the switch to its starting state, so, as with the port, OK stays
             // disabled.
             F.CheckBox_Enabled->click();
             F.CheckBox_Enabled->click();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new editor is built for each case so that no change carries over into the next case.
        TDirectAccessEditForm editor(Entry());
        c.Change(editor);
        EXPECT_EQ(editor.Button_Ok->isEnabled(), c.Enabled);
    }

    // The port field takes digits only, five at most.
    TDirectAccessEditForm editor(Entry());
    editor.LabeledEdit_Port->clear();
    // Each character is typed as a key press: `a` and `-` are dropped, leaving the digits
    // 8,0,8,0,8,0. The sixth digit is refused at the five-digit limit, so the text becomes
    // `80808`.
    QTest::keyClicks(editor.LabeledEdit_Port, QStringLiteral("8a0-8080"));
    EXPECT_EQ(editor.LabeledEdit_Port->text(), QStringLiteral("80808"));

    // OK writes the texts as typed; Cancel leaves the entry alone.
    TZumoDirectAccess entry = Entry();
    // The host keeps its surrounding blanks on OK, while the port text `0080` is read as the
    // number 80.
    FillEditorWith([](TDirectAccessEditForm* AEditor) {
        AEditor->LabeledEdit_Host->setText(QStringLiteral(" nas2 "));
        AEditor->LabeledEdit_Port->setText(QStringLiteral("0080"));
    });
    EXPECT_TRUE(DirectAccessEditFormShowModal(nullptr, entry));
    EXPECT_EQ(entry.Host(), QStringLiteral(" nas2 "));
    EXPECT_EQ(entry.Port(), 80);
    // Cancel returns false even after a field was edited, and the entry's host keeps the value OK
    // wrote before.
    WhenModalShown([](QWidget* ADialog) {
        auto* editor = qobject_cast<TDirectAccessEditForm*>(ADialog);
        editor->LabeledEdit_Host->setText(QStringLiteral("elsewhere"));
        qobject_cast<QDialog*>(ADialog)->reject();
    });
    EXPECT_FALSE(DirectAccessEditFormShowModal(nullptr, entry));
    EXPECT_EQ(entry.Host(), QStringLiteral(" nas2 "));
}

TEST_F(DirectAccessTest, ListAddsEditsAndDeletesInPlace) {
    TZumoDirectAccessList list;
    list.Add(Entry());
    TZumoItem current;
    current.DeviceId = QStringLiteral("dev7");
    current.ServiceId = QStringLiteral("svc7");
    // The current item's device and service ids become the defaults for an entry created with Add.
    TDirectAccessListForm form(list, &current);
    QTreeWidget* rows = form.ListView_HostList;
    ASSERT_EQ(rows->topLevelItemCount(), 1);
    // Column 4 shows the entry's port as text.
    EXPECT_EQ(rows->topLevelItem(0)->text(4), QStringLiteral("3333"));
    EXPECT_TRUE(rows->topLevelItem(0)->icon(0).isNull()) << "in effect: no mark";

    // Add: a switched-on entry on port 1000 with the current item's device and service.
    FillEditorWith([](TDirectAccessEditForm* AEditor) {
        EXPECT_TRUE(AEditor->CheckBox_Enabled->isChecked());
        EXPECT_EQ(AEditor->LabeledEdit_Port->text(), QStringLiteral("1000"));
        EXPECT_EQ(AEditor->LabeledEdit_DeviceId->text(), QStringLiteral("dev7"));
        EXPECT_EQ(AEditor->LabeledEdit_ServiceId->text(), QStringLiteral("svc7"));
        AEditor->LabeledEdit_Name->setText(QStringLiteral("Office"));
        AEditor->LabeledEdit_Host->setText(QStringLiteral("office.lan"));
        // Clicking unchecks the switch, so the new entry is stored off and its row gets an icon in
        // column 0.
        AEditor->CheckBox_Enabled->click();
    });
    form.Button_AddClick();
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(1)->Caption(), QStringLiteral("Office"));
    EXPECT_FALSE(list.Items(1)->Enabled());
    EXPECT_FALSE(rows->topLevelItem(1)->icon(0).isNull()) << "switched off: marked";
    EXPECT_TRUE(form.Edited());

    // Edit and Delete act on the selected row only; without one, nothing is asked.
    WhenModalShown([](QWidget* ADialog) { qobject_cast<QDialog*>(ADialog)->reject(); });
    // No row is selected yet, so neither Edit nor Delete opens a dialog. The single queued reject
    // stays pending and is counted below.
    form.Button_EditClick();
    form.Button_DeleteClick();
    EXPECT_EQ(PendingModalActions(), 1) << "a dialog opened without a selected row";
    // The unused action is dropped so that it cannot answer the next dialog.
    DropPendingModalActions();
    rows->setCurrentItem(rows->topLevelItem(0));
    FillEditorWith(
        [](TDirectAccessEditForm* AEditor) { AEditor->LabeledEdit_Port->setText("4444"); });
    form.Button_EditClick();
    EXPECT_EQ(list.Items(0)->Port(), 4444);
    // Row 0 is selected again before Delete, which asks for confirmation before removing the
    // entry.
    rows->setCurrentItem(rows->topLevelItem(0));
    // `"Yes"` is queued for the confirmation box that Delete shows.
    AnswerMsgDlg(QStringLiteral("Yes"));
    form.Button_DeleteClick();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->Caption(), QStringLiteral("Office"));
    EXPECT_EQ(rows->topLevelItemCount(), 1);

    // Without a current item, a new entry starts without device and service.
    TDirectAccessListForm bare(list, nullptr);
    FillEditorWith([](TDirectAccessEditForm* AEditor) {
        EXPECT_EQ(AEditor->LabeledEdit_DeviceId->text(), QString());
        EXPECT_EQ(AEditor->LabeledEdit_ServiceId->text(), QString());
        AEditor->LabeledEdit_Name->setText(QStringLiteral("n"));
        AEditor->LabeledEdit_DeviceId->setText(QStringLiteral("d"));
        AEditor->LabeledEdit_ServiceId->setText(QStringLiteral("s"));
        AEditor->LabeledEdit_Host->setText(QStringLiteral("h"));
    });
    bare.Button_AddClick();
    EXPECT_EQ(list.Count(), 2);
}

TEST_F(DirectAccessTest, TheSwitchToggledBackIsNoChangeAndAChangeIsStoredAndSaved) {
    TZumoDirectAccessList list;
    bool use = false;
    // The checkbox is toggled on and off before Close, so the setting ends where it began and the
    // call reports no change.
    WhenModalShown([](QWidget* ADialog) {
        auto* form = qobject_cast<TDirectAccessListForm*>(ADialog);
        form->CheckBox_UseDirectAccess->click();
        form->CheckBox_UseDirectAccess->click();
        form->Button_Close->click();
    });
    EXPECT_FALSE(DirectAccessListFormShowModal(list, use, nullptr));

    auto form = NewForm();
    ShowForm(*form);
    TZumoFileSystem4& client = *form->ZumoFileSystem();
    // The entry is added straight into the client's list, so the dialog opens with one row and
    // direct access still off.
    client.DirectAccessList().Add(Entry());
    ASSERT_FALSE(client.DirectAccessEnabled());
    QAction* command = Child<QAction>(*form, "Act_DirectAccess");
    ASSERT_TRUE(command->isEnabled());
    WhenModalShown([](QWidget* ADialog) {
        auto* list = qobject_cast<TDirectAccessListForm*>(ADialog);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->windowTitle(), QStringLiteral("Direct Access"));
        EXPECT_FALSE(list->CheckBox_UseDirectAccess->isChecked());
        list->CheckBox_UseDirectAccess->click();
        list->Button_Close->click();
    });
    // Triggering the command runs the list dialog modally. The queued action checks the dialog's
    // title and unchecked box, switches direct access on and closes the dialog.
    command->trigger();
    EXPECT_TRUE(client.DirectAccessEnabled());
    EXPECT_EQ(client.DirectAccessList().Count(), 1);
    // A second client read from the same settings file sees the switch on and the stored entry,
    // which shows that the window saved the change and did not only keep it in memory.
    TZumoFileSystem4 reread(client.IniFileName());
    EXPECT_TRUE(reread.DirectAccessEnabled());
    ASSERT_EQ(reread.DirectAccessList().Count(), 1);
    EXPECT_EQ(reread.DirectAccessList().Items(0)->Host(), QStringLiteral("nas.local"));
}

} // namespace
