#pragma once
// Main windows signed in to a real demo zumoserver, and ways to drive them as a user does: the
// tree's nodes by their texts, the list's rows by their names, modal dialogs answered in turn.
#include "UiTestSupport.h"
#include "ZumoServerProcess.h"

#include <QModelIndex>
#include <QStringList>
#include <functional>
#include <vector>

class QStandardItem;
class QTreeView;

namespace zumotest {

// Answers the modal dialogs that appear, in turn, one step each. A dialog for which no step is
// left counts as unexpected and is rejected.
class ModalScript {
public:
    using Step = std::function<void(QWidget* ADialog)>;
    explicit ModalScript(std::vector<Step> ASteps = {});
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    int Shown() const { return FShown; }
    int Unexpected() const { return FUnexpected; }
    bool Done() const { return FShown >= int(FSteps.size()); }

private:
    void Poll();

    std::vector<Step> FSteps;
    int FShown = 0;
    int FUnexpected = 0;
    class QTimer* FTimer;
};

// Steps for the sign-in and PIN dialogs: fill in and press the default button, or cancel.
ModalScript::Step SigninWith(const QString& AEmail, const QString& APassword,
                             std::function<void(QWidget*)> AInspect = {});
ModalScript::Step PinWith(const QString& APin);
ModalScript::Step PinSetupWith(const QString& APin, const QString& ARetype);
ModalScript::Step Cancel(std::function<void(QWidget*)> AInspect = {});
ModalScript::Step ClickButton(const QString& AName);

// The texts the status bar's message panel shows, in order (each is painted at once when set).
class StatusRecorder : public QObject {
public:
    explicit StatusRecorder(TExplorerForm& AForm);
    const QStringList& Texts() const { return FTexts; }
    void Clear() { FTexts.clear(); }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    class QLabel* FPanel = nullptr;
    QStringList FTexts;
};

class BrowseTest : public UiServerTest {
protected:
    void TearDown() override;

    // The settings file of the installed program aimed at the demo server, with more sections
    // (sign-in startup off unless AExtra says otherwise).
    void WriteSettings(const QString& AExtra = QString());
    // A token of the demo account from a sign-in of its own.
    QString DemoToken();
    // A shown window signed in with a stored token, its root read.
    std::unique_ptr<TExplorerForm> SignedInForm(const QString& AExtraSettings = QString());

    // Until no folder read runs (no reading thread, no busy cursor).
    static bool WaitIdle(TExplorerForm& AForm);
    // Selects the tree node at the path of texts below the top node and waits for its read;
    // the levels on the way are opened first where their nodes are not known yet.
    static bool OpenNode(TExplorerForm& AForm, const QStringList& APath);
    static QStandardItem* Node(TExplorerForm& AForm, const QStringList& APath);
    static QStringList ChildTexts(QStandardItem* ANode);
    // Row names of the file list as shown.
    static QStringList RowNames(TExplorerForm& AForm);
    static int RowOf(TExplorerForm& AForm, const QString& AName);
    // Selects exactly the rows of these names; the first one becomes the current row.
    static void SelectOnly(TExplorerForm& AForm, const QStringList& ANames);
    static QModelIndex RowIndex(TExplorerForm& AForm, int ARow, int AColumn = 0);
    static QTreeView* Tree(TExplorerForm& AForm);
    static QTreeView* List(TExplorerForm& AForm);
    // Calls of an API method that the service has answered, counted once every call made before
    // has been logged; with a parameter's "name=value", only the calls that carry it.
    static int Requests(const QString& AMethod, const QString& AParameter = {});
    static QString Status(TExplorerForm& AForm, int APanel = 2) {
        return AForm.StatusPanelText(APanel);
    }
};

} // namespace zumotest
