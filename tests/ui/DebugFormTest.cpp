// The request log window: what it records (only while visible, from any thread, secrets masked),
// how a selected row is split and shown as a tree, Copy, and Debug > Debug Window.
#include "ui/DebugForm.h"
#include "UiTestSupport.h"
#include "ZumoServerProcess.h"
#include "client/WebRequest.h"
#include "client/ZumoFileSystem4.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <thread>

using namespace zumotest;

namespace {

class DebugFormTest : public UiServerTest {
protected:
    // A client of the demo server with its settings in the test's folder.
    std::unique_ptr<TZumoFileSystem4> Client() {
        // The settings file is rewritten before each client is made, so every client this helper
        // returns reads the demo server's current host and CA file.
        WriteTextFile(InstalledIni(), QString("[Network]\nDefaultHost=%1\nCAFile=%2\n")
                                          .arg(server_->host(), server_->caFile())
                                          .toUtf8());
        return std::make_unique<TZumoFileSystem4>(InstalledIni());
    }
    static QTreeWidgetItem* Row(TDebugForm& ALog, int ARow) {
        return ALog.ListView1->topLevelItem(ARow);
    }
    static int Rows(TDebugForm& ALog) { return ALog.ListView1->topLevelItemCount(); }
    // The tree's texts in display order, two blanks of indent per level.
    static QStringList TreeTexts(const QTreeWidget* ATree) {
        QStringList texts;
        // A std::function lets the lambda call itself; for example a top node "o" with the child
        // "k : v" adds "o" and then "  k : v".
        std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* AItem,
                                                                    int ADepth) {
            texts << QString(ADepth * 2, u' ') + AItem->text(0);
            for (int i = 0; i < AItem->childCount(); ++i)
                walk(AItem->child(i), ADepth + 1);
        };
        for (int i = 0; i < ATree->topLevelItemCount(); ++i)
            walk(ATree->topLevelItem(i), 0);
        return texts;
    }
    static void Select(TDebugForm& ALog, int ARow) {
        ALog.ListView1->setCurrentItem(Row(ALog, ARow));
    }
};

TEST_F(DebugFormTest, RecordsOnlyWhileVisibleFromAnyThreadWithSecretsMasked) {
    TDebugForm log;
    auto client = Client();
    ASSERT_TRUE(client->SignIn(server_->demoEmail(), server_->demoPassword()));
    // Queued events run before the count is checked, so a row posted by the sign-in would already
    // be there if it had been recorded.
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows(log), 0) << "hidden: nothing recorded";

    log.show();
    // A fresh client makes a new sign-in request while the log is visible; only that one may
    // become a row.
    client = Client();
    ASSERT_TRUE(client->SignIn(server_->demoEmail(), server_->demoPassword()));
    ASSERT_TRUE(waitFor([&] { return Rows(log) == 1; }));
    const QString token = client->Valtoken();
    ASSERT_FALSE(token.isEmpty());
    // The first column is the time to the millisecond, such as "09:05:03:042".
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d\d:\d\d:\d\d:\d\d\d$)"))
                    .match(Row(log, 0)->text(0))
                    .hasMatch())
        << Row(log, 0)->text(0).toStdString();
    const QString url = Row(log, 0)->text(1);
    EXPECT_TRUE(url.contains(QStringLiteral("/loginUser?email=demo@zumo.test&password=***")))
        << url.toStdString();
    EXPECT_FALSE(url.contains(server_->demoPassword()));
    const QString answer = Row(log, 0)->text(2);
    EXPECT_TRUE(answer.contains(QStringLiteral(R"("valtoken":"***")"))) << answer.toStdString();
    EXPECT_FALSE(answer.contains(token));

    // A worker thread's request (a failed one: an unknown method) becomes a row of the GUI thread.
    const QString base = QStringLiteral("https://%1/svc/api/").arg(server_->host());
    // The token goes out in clear; the log is expected to mask it as "***" in the URL column.
    const TStringListDef params{QStringLiteral("valtoken=") + token};
    std::thread worker([&] {
        QString out;
        EXPECT_FALSE(HttpGet(base + QStringLiteral("noSuchMethod"), &params, THostData(), out));
    });
    // The worker has finished its request here, but the row is added on the GUI thread, so the
    // count is polled until it reaches two.
    worker.join();
    ASSERT_TRUE(waitFor([&] { return Rows(log) == 2; }));
    EXPECT_EQ(Row(log, 1)->text(1), base + QStringLiteral("noSuchMethod?valtoken=***"));
    // A failed request leaves the answer column empty.
    EXPECT_EQ(Row(log, 1)->text(2), QString());

    // Hidden again: the next request is not recorded, the one after showing it is.
    log.hide();
    QString out;
    // This getUser call is made while the log is hidden, so the count reaches three only through
    // the listDevices call.
    EXPECT_TRUE(HttpGet(base + QStringLiteral("getUser"), &params, THostData(), out));
    log.show();
    EXPECT_TRUE(HttpGet(base + QStringLiteral("listDevices"), &params, THostData(), out));
    ASSERT_TRUE(waitFor([&] { return Rows(log) == 3; }));
    EXPECT_TRUE(Row(log, 2)->text(1).contains(QStringLiteral("/listDevices?")));
}

TEST_F(DebugFormTest, ASelectedRowShowsItsUrlLinesAndItsAnswerAsATree) {
    struct Case {
        const char* Name;
        const char* Url;
        const char* Answer;
        QStringList Lines;
        QStringList Tree;
    };
    // Lines are the URL split at '?' and '&', even with no '?' before the '&'. In the tree, true,
    // false and null members are absent, and array elements have empty names. "{}", a
    // ten-character object and non-JSON text each give an empty tree.
    const Case cases[] = {
        {"three parameters",
         "http://h/svc/api/listFiles?valtoken=***&deviceid=1&serviceid=2",
         "{}",
         {"http://h/svc/api/listFiles", "valtoken=***", "deviceid=1", "serviceid=2"},
         {}},
        {"a failed request", "http://h/svc/api/getUser", "", {"http://h/svc/api/getUser"}, {}},
        {"ten characters", "http://h/a?b", R"({"k":"12"})", {"http://h/a", "b"}, {}},
        {"no JSON", "http://h/a&b", "<html>gone</html>", {"http://h/a", "b"}, {}},
        {"members",
         "http://h/m",
         R"({"t":true,"f":false,"z":null,"n":12.5,"s":"x y","o":{"k":"v","e":{}},)"
         R"("a":["x",{"y":1},[2]]})",
         {"http://h/m"},
         {"n : 12.5", "s : x y", "o", "  k : v", "  e", "a", "   : x", "  ", "    y : 1", "  ",
          "     : 2"}},
    };
    TDebugForm log;
    // Rows are added in the order of cases, so row i holds cases[i].
    for (const Case& c : cases)
        log.AddDebugData(QString::fromUtf8(c.Url), QString::fromUtf8(c.Answer));
    for (int row = 0; row < int(std::size(cases)); ++row) {
        SCOPED_TRACE(cases[row].Name);
        Select(log, row);
        EXPECT_EQ(log.Memo1->toPlainText().split(u'\n'), cases[row].Lines);
        EXPECT_EQ(TreeTexts(log.TreeView1), cases[row].Tree);
    }

    // Expand Tree: every node open and the first one current.
    log.CheckBox1->setChecked(true);
    // Selecting another row first makes row 4 current again, so its tree is rebuilt with Expand
    // Tree checked.
    Select(log, 0);
    Select(log, 4);
    // Top item 2 is "o" and item 3 is "a", whose child 1 is the element {"y":1}.
    EXPECT_TRUE(log.TreeView1->topLevelItem(2)->isExpanded());
    EXPECT_TRUE(log.TreeView1->topLevelItem(3)->child(1)->isExpanded());
    EXPECT_EQ(log.TreeView1->currentItem(), log.TreeView1->topLevelItem(0));

    // No row selected: the tree is cleared, the lines stay.
    log.ListView1->clearSelection();
    EXPECT_EQ(log.TreeView1->topLevelItemCount(), 0);
    EXPECT_EQ(log.Memo1->toPlainText(), QStringLiteral("http://h/m"));
}

TEST_F(DebugFormTest, CopyTakesTheSelectedRowAndTheMenuCommandShowsAndHides) {
    TDebugForm log;
    log.AddDebugData(QStringLiteral("http://h/a?b=1"), QStringLiteral(R"({"c":"d"})"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // With no row selected, Copy leaves the clipboard as it was.
    log.Button1->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    Select(log, 0);
    log.Button1->click();
    // The copied text is the URL and the answer joined by CR LF.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("http://h/a?b=1\r\n{\"c\":\"d\"}"));

    // The global accessor returns this log form, the one the main window's Debug Window command
    // shows and hides.
    EXPECT_EQ(DebugForm(), &log);
    // The window is made with the /debug argument, and the test requires the Debug Window command
    // to be enabled there.
    auto form = NewForm({QStringLiteral("/debug")});
    QAction* command = Child<QAction>(*form, "Act_DebugWindow1");
    ASSERT_TRUE(command->isEnabled());
    // Each trigger switches the log's visibility: the first shows it and the second hides it.
    command->trigger();
    EXPECT_TRUE(log.isVisible());
    command->trigger();
    EXPECT_FALSE(log.isVisible());
}

} // namespace
