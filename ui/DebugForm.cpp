/*
 * Builds the request log window and hooks it into the client's web calls through a TSink that the
 * hook and the window share. The hook skips any call while the window is hidden, masks the URL and
 * answer on the calling thread, and then, under the sink's lock, posts AddDebugData to the window
 * on the GUI thread. The destructor removes the hook and clears the sink's window pointer under
 * that lock, so a running hook call either posts before the pointer goes or finds it null.
 * Selecting a row splits its URL into Memo1 and parses its answer into TreeView1. Copy puts the
 * selected row's texts on the clipboard.
 */
#include "ui/DebugForm.h"

#include "client/WebRequest.h"
#include "client/ZumoJsonTree.h"
#include "common/DateTime.h"
#include "server/HttpText.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <atomic>
#include <mutex>

// What the request hook shares with the window: whether the window is visible, and the window
// itself until it goes. The hook may run on any thread, also while the window is destroyed.
struct TDebugForm::TSink {
    // Atomic because showEvent and hideEvent write it on the GUI thread while the hook reads it
    // from any thread without taking Lock.
    std::atomic<bool> Visible{false};
    // The hook holds it from checking Form until the call is posted, and the destructor holds it
    // while clearing Form, so no new call is posted after Form is cleared.
    std::mutex Lock;
    TDebugForm* Form = nullptr; // guarded by Lock
};

namespace {

// Set at the end of the constructor and cleared only by the window it points to, so with two
// windows the newer one is returned even after the older one is destroyed.
TDebugForm* GDebugForm = nullptr;

// Column indexes of ListView1. Each row keeps the full masked URL and answer as column texts, and
// the selection handler and Copy read them back from there.
enum { colTime, colUrl, colResponse };

// The URL with the values of "password" and "valtoken" and a content URL's token as "***".
QString MaskedUrl(const QString& AUrl) {
    return QString::fromStdString(zumoserver::maskTargetForLog(AUrl.toStdString()));
}

// The answer with the value of every "valtoken" member as "***" (a sign-in answers with one).
QString MaskedAnswer(const QString& AAnswer) {
    // Static, so the pattern is compiled once. Group 1 keeps the key, the colon and the blanks,
    // and the value may hold escaped characters. For example, {"valtoken" : "a\"b"} becomes
    // {"valtoken" : "***"}, because the escaped quote does not end the match.
    static const QRegularExpression token(
        QStringLiteral(R"re(("valtoken"\s*:\s*)"(?:[^"\\]|\\.)*")re"));
    QString masked = AAnswer;
    masked.replace(token, QStringLiteral(R"re(\1"***")re"));
    return masked;
}

// Members of ATree as children of AParent (top-level items when AParent is none): strings and
// numbers as "key : value", objects and arrays as a node of their key with their members below;
// true, false and null not at all. The parser bounds the depth.
void AddMembers(QTreeWidget* AView, QTreeWidgetItem* AParent, TZumoJsonTree& ATree) {
    for (int i = 0; i < ATree.Count(); ++i) {
        // A member whose node the tree cannot give is skipped, along with anything below it.
        const TJsonNode* node = ATree.ObjectType(i);
        if (!node)
            continue;
        const QString key = ATree.Key(i);
        QString text;
        if (node->IsString() || node->IsNumber())
            text = key + QStringLiteral(" : ") + TZumoJsonTree::NodeText(*node);
        else if (node->IsObject() || node->IsArray())
            text = key;
        else
            continue;
        // With no parent the item goes straight into AView as a top-level row.
        auto* item = AParent ? new QTreeWidgetItem(AParent) : new QTreeWidgetItem(AView);
        item->setText(0, text);
        if (node->IsObject() || node->IsArray()) {
            // An empty object or array stays a leaf that shows only its key.
            if (TZumoJsonTree* members = ATree.SubItems(i))
                AddMembers(AView, item, *members);
        }
    }
}

} // namespace

TDebugForm* DebugForm() {
    return GDebugForm;
}

TDebugForm::TDebugForm(QWidget* AParent)
    : QWidget(AParent, Qt::Window), FSink(std::make_shared<TSink>()) {
    setObjectName(QStringLiteral("DebugForm"));
    setWindowTitle(QStringLiteral("DebugForm"));
    resize(608, 476);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("Requests"));
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels(
        {QStringLiteral("Time"), QStringLiteral("Url"), QStringLiteral("Response")});
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setColumnWidth(colTime, 80);
    ListView1->setColumnWidth(colUrl, 200);
    ListView1->header()->setStretchLastSection(true);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Response"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setAccessibleName(QStringLiteral("Response Members"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setIndentation(19);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    Splitter2 = new QSplitter(Qt::Horizontal, this);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->addWidget(Memo1);
    Splitter2->addWidget(TreeView1);
    Splitter2->setStretchFactor(1, 1);
    Splitter2->setSizes({225, 383});

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->addWidget(ListView1);
    Splitter1->addWidget(Splitter2);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({161, 282});

    CheckBox1 = new QCheckBox(QStringLiteral("&Expand Tree"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Button1 = new QPushButton(QStringLiteral("&Copy"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    auto* panel = new QHBoxLayout;
    panel->addWidget(CheckBox1);
    panel->addStretch(1);
    panel->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Splitter1, 1);
    layout->addLayout(panel);

    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, &TDebugForm::ListView1SelectItem);
    connect(Button1, &QPushButton::clicked, this, &TDebugForm::Button1Click);

    // Set before the hook is installed, so the first hook call can already find the window.
    FSink->Form = this;
    // Rows are made on the GUI thread: the hook posts each call to this window, and a posted
    // call for a window that is gone is dropped by Qt.
    SetHttpLogHook([sink = FSink](const QString& AUrl, const QString& AAnswer) {
        // Checked before masking, so a hidden window costs the caller only an atomic load.
        if (!sink->Visible.load())
            return;
        // Masking runs outside the lock on the caller's thread, which keeps the time the lock is
        // held short.
        const QString url = MaskedUrl(AUrl);
        const QString answer = MaskedAnswer(AAnswer);
        const std::lock_guard lock(sink->Lock);
        // The posted lambda captures copies of the masked texts, so it does not depend on the
        // hook's arguments after the hook returns.
        if (sink->Form)
            QMetaObject::invokeMethod(
                sink->Form, [form = sink->Form, url, answer] { form->AddDebugData(url, answer); },
                Qt::QueuedConnection);
    });
    GDebugForm = this;
}

// The order matters. Removing the hook first stops new calls, and clearing Form under the lock
// waits for any call that already got past the Visible check.
TDebugForm::~TDebugForm() {
    if (GDebugForm == this)
        GDebugForm = nullptr;
    SetHttpLogHook(nullptr);
    FSink->Visible = false;
    const std::lock_guard lock(FSink->Lock);
    FSink->Form = nullptr;
}

void TDebugForm::showEvent(QShowEvent* AEvent) {
    FSink->Visible = true;
    QWidget::showEvent(AEvent);
}

void TDebugForm::hideEvent(QHideEvent* AEvent) {
    FSink->Visible = false;
    QWidget::hideEvent(AEvent);
}

void TDebugForm::AddDebugData(const QString& AUrl, const QString& AResponseHtml) {
    auto* row = new QTreeWidgetItem(ListView1);
    // The row is stamped when the posted call runs on the GUI thread, not when the request was
    // made.
    row->setText(colTime, FormatDateTime(QStringLiteral("hh:nn:ss:zzz"), Now()));
    row->setText(colUrl, AUrl);
    row->setText(colResponse, AResponseHtml);
}

void TDebugForm::DebugTreeViewFromJsonStr(QTreeWidget* ATree, const QString& AText) {
    // The tree is cleared first, so text that yields no members leaves it empty rather than
    // showing the previous answer.
    ATree->clear();
    TZumoJsonTree json(AText);
    AddMembers(ATree, nullptr, json);
}

void TDebugForm::ListView1SelectItem() {
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    // Updates are off while the tree is rebuilt and are turned back on after both branches, so the
    // tree is repainted once.
    TreeView1->setUpdatesEnabled(false);
    if (selected.isEmpty()) {
        TreeView1->clear();
    } else {
        const QTreeWidgetItem* row = selected.constFirst();
        Memo1->clear();
        QString rest = row->text(colUrl);
        const qsizetype question = rest.indexOf(u'?');
        if (question >= 0) {
            Memo1->appendPlainText(rest.left(question));
            rest = rest.mid(question + 1);
        }
        for (const QString& piece : rest.split(u'&'))
            Memo1->appendPlainText(piece);
        const QString response = row->text(colResponse);
        // Answers of ten characters or fewer, such as "{}" or an empty answer, clear the tree
        // instead of being parsed.
        if (response.size() <= 10) {
            TreeView1->clear();
        } else {
            DebugTreeViewFromJsonStr(TreeView1, response);
            if (CheckBox1->isChecked()) {
                TreeView1->expandAll();
                // When nothing parsed, topLevelItem(0) is null and no item becomes current.
                TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
            }
        }
    }
    TreeView1->setUpdatesEnabled(true);
}

void TDebugForm::Button1Click() {
    const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty())
        return;
    const QTreeWidgetItem* row = selected.constFirst();
    // The URL and the answer are joined by CRLF. Both were masked before they were stored.
    QApplication::clipboard()->setText(row->text(colUrl) + QStringLiteral("\r\n") +
                                       row->text(colResponse));
}
