#pragma once
// The request log window: while it is visible, every web API call of the client (from whatever
// thread made it) becomes a row with its time, URL and answer; the selected row's URL is split
// into its path and query lines and its answer shown as a tree. Secrets (the password of a
// sign-in, the session token) are masked before anything is kept.
#include <QWidget>
#include <memory>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TZumoJsonTree;

class TDebugForm : public QWidget {
    Q_OBJECT
public:
    // Created hidden; it takes the client's request hook until it is destroyed.
    explicit TDebugForm(QWidget* AParent = nullptr);
    ~TDebugForm() override;

    // Appends a row stamped with the current time (GUI thread).
    void AddDebugData(const QString& AUrl, const QString& AResponseHtml);
    // Clears ATree and fills it with the members of the JSON text; text that does not parse
    // gives an empty tree.
    static void DebugTreeViewFromJsonStr(QTreeWidget* ATree, const QString& AText);

    QTreeWidget* ListView1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QSplitter* Splitter2 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button1 = nullptr;

    void ListView1SelectItem();
    void Button1Click();

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;

private:
    struct TSink;
    std::shared_ptr<TSink> FSink;
};

// The request log window of this program run, or none.
TDebugForm* DebugForm();
