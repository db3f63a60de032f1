/*
 * Test support for driving a signed-in explorer window against a demo server. ModalScript polls
 * every 5 ms for the active modal widget, marks it so each dialog is answered once, and hands it
 * to the next scripted step. The step factories fill named line edits and press named buttons.
 * StatusRecorder finds the message panel's label and records its text as it is painted. BrowseTest
 * writes settings, gets a token from a separate sign-in, opens the form, and waits until no read
 * thread runs and the cursor is not busy; its tree and list helpers find nodes by text path and
 * rows by name.
 */
#include "BrowseTestSupport.h"

#include "TreePath.h"

#include "client/ZumoReadDirThread.h"
#include "common/IniFile.h"
#include "ui/ScreenCursor.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QUuid>

namespace zumotest {

namespace {
// Property set on a dialog once it is handled, so later polls while it stays open neither answer
// it again nor count it twice.
const char* const kHandled = "zumotestHandled";
} // namespace

// The timer has no parent and its lambda captures this, so the destructor deletes it before
// anything else, which stops further polls.
ModalScript::ModalScript(std::vector<Step> ASteps) : FSteps(std::move(ASteps)), FTimer(new QTimer) {
    FTimer->setInterval(5);
    QObject::connect(FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer->start();
}

ModalScript::~ModalScript() {
    delete FTimer;
    // Every step must have met a dialog by the end of the script's scope.
    EXPECT_GE(FShown, int(FSteps.size())) << "a scripted dialog never opened";
}

void ModalScript::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // Nothing to do while no modal is up, while it is hidden, or if it was already answered.
    if (!modal || !modal->isVisible() || modal->property(kHandled).toBool())
        return;
    modal->setProperty(kHandled, true);
    if (FShown < int(FSteps.size())) {
        // FShown moves on before the step runs, so a dialog opened while the step runs (for
        // example by a click) gets the next step.
        const Step step = FSteps[size_t(FShown++)];
        step(modal);
        return;
    }
    // Extra dialogs are counted and reported; a QDialog is rejected so the test does not hang in
    // its event loop, while any other modal widget stays open but marked.
    ++FUnexpected;
    ADD_FAILURE() << "unexpected dialog: " << modal->windowTitle().toStdString();
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
}

namespace {

void Fill(QWidget* ADialog, const char* AName, const QString& AText) {
    auto* edit = ADialog->findChild<QLineEdit*>(QLatin1String(AName));
    // ASSERT_NE returns only from this helper, so the step that called it goes on with its next
    // fill or press.
    ASSERT_NE(edit, nullptr) << AName;
    edit->setText(AText);
}

void Press(QWidget* ADialog, const char* AName) {
    auto* button = ADialog->findChild<QPushButton*>(QLatin1String(AName));
    ASSERT_NE(button, nullptr) << AName;
    // A disabled button is reported, and the dialog is rejected so its modal loop still ends.
    EXPECT_TRUE(button->isEnabled()) << AName;
    if (button->isEnabled())
        button->click();
    else if (auto* dialog = qobject_cast<QDialog*>(ADialog))
        dialog->reject();
}

} // namespace

ModalScript::Step SigninWith(const QString& AEmail, const QString& APassword,
                             std::function<void(QWidget*)> AInspect) {
    // Arguments are captured by value because the step runs later, when the dialog appears.
    return [=](QWidget* ADialog) {
        EXPECT_EQ(ADialog->objectName(), QStringLiteral("SigninForm"));
        if (AInspect)
            AInspect(ADialog);
        Fill(ADialog, "LabeledEdit_Email", AEmail);
        Fill(ADialog, "LabeledEdit_Password", APassword);
        Press(ADialog, "Button_Signin");
    };
}

ModalScript::Step PinWith(const QString& APin) {
    return [=](QWidget* ADialog) {
        EXPECT_EQ(ADialog->objectName(), QStringLiteral("PinInputForm"));
        Fill(ADialog, "LabeledEdit_PinCodeInput", APin);
        Press(ADialog, "Button_Ok");
    };
}

ModalScript::Step PinSetupWith(const QString& APin, const QString& ARetype) {
    return [=](QWidget* ADialog) {
        EXPECT_EQ(ADialog->objectName(), QStringLiteral("PinSetupForm"));
        Fill(ADialog, "LabeledEdit_PinCode", APin);
        Fill(ADialog, "LabeledEdit_RetypePinCode", ARetype);
        Press(ADialog, "Button_Ok");
    };
}

ModalScript::Step Cancel(std::function<void(QWidget*)> AInspect) {
    return [=](QWidget* ADialog) {
        if (AInspect)
            AInspect(ADialog);
        if (auto* dialog = qobject_cast<QDialog*>(ADialog))
            dialog->reject();
    };
}

ModalScript::Step ClickButton(const QString& AName) {
    return [=](QWidget* ADialog) {
        // Unlike Press, there is no enabled check and no reject fallback.
        auto* button = ADialog->findChild<QPushButton*>(AName);
        ASSERT_NE(button, nullptr) << AName.toStdString();
        button->click();
    };
}

StatusRecorder::StatusRecorder(TExplorerForm& AForm) {
    // The message panel is the label that shows what is put into panel 2.
    const QString text = AForm.StatusPanelText(2);
    // The panel's label is found by showing a known marker in panel 2 and searching for the label
    // with that text; the old text is restored afterwards.
    const QString marker = QStringLiteral("zumotest status panel");
    AForm.SetStatusPanelText(2, marker);
    for (QLabel* panel : AForm.statusBar()->findChildren<QLabel*>()) {
        if (panel->text() == marker)
            FPanel = panel;
    }
    AForm.SetStatusPanelText(2, text);
    EXPECT_NE(FPanel, nullptr);
    if (FPanel)
        FPanel->installEventFilter(this);
}

bool StatusRecorder::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // Only painted texts count, and a repaint with the same text adds nothing; a text replaced
    // before it is painted is missed.
    if (AWatched == FPanel && AEvent->type() == QEvent::Paint &&
        (FTexts.isEmpty() || FTexts.last() != FPanel->text()))
        FTexts << FPanel->text();
    return QObject::eventFilter(AWatched, AEvent);
}

void BrowseTest::TearDown() {
    // server_ may be null when setup failed.
    if (server_)
        server_->clearFaults();
}

void BrowseTest::WriteSettings(const QString& AExtra) {
    // AExtra goes after the ExtOptions section, so it can add whole sections of its own.
    WriteTextFile(InstalledIni(), QString("[Network]\nDefaultHost=%1\nCAFile=%2\n"
                                          "[ExtOptions]\nSigninStartup=0\n%3")
                                      .arg(server_->host(), server_->caFile(), AExtra)
                                      .toUtf8());
}

QString BrowseTest::DemoToken() {
    const QString ini = Path(QStringLiteral("token/token.ini"));
    WriteTextFile(ini, QString("[Network]\nDefaultHost=%1\nCAFile=%2\n")
                           .arg(server_->host(), server_->caFile())
                           .toUtf8());
    // A client of its own, with its own settings file under token/, so the token comes from a
    // sign-in independent of the window.
    TZumoFileSystem4 client(ini);
    EXPECT_TRUE(client.SignIn(server_->demoEmail(), server_->demoPassword()));
    return client.Valtoken();
}

std::unique_ptr<TExplorerForm> BrowseTest::SignedInForm(const QString& AExtraSettings) {
    WriteSettings(QStringLiteral("[Signin]\nType=2\nValtoken=%1\n").arg(DemoToken()) +
                  AExtraSettings);
    auto form = NewForm();
    ShowForm(*form);
    form->findChild<QAction*>(QStringLiteral("Act_Signin"))->trigger();
    // The service is asked beside the GUI thread.
    EXPECT_TRUE(waitFor([&] { return !form->CommandRunning(); }));
    EXPECT_TRUE(form->ZumoFileSystem()->Enabled());
    EXPECT_TRUE(WaitIdle(*form));
    return form;
}

int BrowseTest::Requests(const QString& AMethod, const QString& AParameter) {
    // A marker call is logged after every call answered before it.
    const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A call to an unknown method with a unique marker; once the marker shows in the log, every
    // earlier answered call is logged too.
    server_->get(QStringLiteral("/svc/api/noSuchMethod?marker=") + marker);
    waitFor([&] { return server_->logText().contains(marker); });
    // For method getItems and parameter id=5, "/getItems?a=1&id=5 " matches, but "id=50" does not,
    // because the value must end at & or whitespace.
    const QRegularExpression call(
        QRegularExpression::escape(u'/' + AMethod + u'?') + QStringLiteral("\\S*") +
        (AParameter.isEmpty() ? QString()
                              : QStringLiteral("[?&]") + QRegularExpression::escape(AParameter) +
                                    QStringLiteral("(&|\\s)")));
    // Counts non-overlapping matches in the whole log.
    return int(server_->logText().count(call));
}

bool BrowseTest::WaitIdle(TExplorerForm& AForm) {
    return waitFor([&] {
        return AForm.ZumoFileSystem()->ReadThreads().Count() == 0 &&
               ScreenCursor() != Qt::BusyCursor;
    });
}

QTreeView* BrowseTest::Tree(TExplorerForm& AForm) {
    return AForm.findChild<QTreeView*>(QStringLiteral("DirTreeView"));
}

QTreeView* BrowseTest::List(TExplorerForm& AForm) {
    return AForm.findChild<QTreeView*>(QStringLiteral("FileListView"));
}

QStandardItem* BrowseTest::Node(TExplorerForm& AForm, const QStringList& APath) {
    return FindTreeNode(qobject_cast<QStandardItemModel*>(Tree(AForm)->model()), APath);
}

QStringList BrowseTest::ChildTexts(QStandardItem* ANode) {
    QStringList texts;
    // A null node gives an empty list.
    for (int row = 0; ANode && row < ANode->rowCount(); ++row)
        texts << ANode->child(row)->text();
    return texts;
}

bool BrowseTest::OpenNode(TExplorerForm& AForm, const QStringList& APath) {
    // A level is opened when its node is the target or the next level is not known yet.
    for (qsizetype depth = 1; depth <= APath.size(); ++depth) {
        if (depth < APath.size() && Node(AForm, APath.first(depth + 1)))
            continue;
        QStandardItem* node = Node(AForm, APath.first(depth));
        EXPECT_NE(node, nullptr) << APath.first(depth).join(u'/').toStdString();
        if (!node)
            return false;
        Tree(AForm)->setCurrentIndex(node->index());
        if (!WaitIdle(AForm))
            return false;
    }
    return true;
}

QStringList BrowseTest::RowNames(TExplorerForm& AForm) {
    QStringList names;
    const QAbstractItemModel* model = List(AForm)->model();
    // Column 0 holds the shown name.
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

int BrowseTest::RowOf(TExplorerForm& AForm, const QString& AName) {
    // Returns -1 for a name not in the list.
    return int(RowNames(AForm).indexOf(AName));
}

void BrowseTest::SelectOnly(TExplorerForm& AForm, const QStringList& ANames) {
    QItemSelectionModel* selection = List(AForm)->selectionModel();
    selection->clearSelection();
    for (const QString& name : ANames)
        selection->select(RowIndex(AForm, RowOf(AForm, name)),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate makes the first name's row current without changing the selection made above.
    if (!ANames.isEmpty())
        selection->setCurrentIndex(RowIndex(AForm, RowOf(AForm, ANames.first())),
                                   QItemSelectionModel::NoUpdate);
}

QModelIndex BrowseTest::RowIndex(TExplorerForm& AForm, int ARow, int AColumn) {
    return List(AForm)->model()->index(ARow, AColumn);
}

} // namespace zumotest
