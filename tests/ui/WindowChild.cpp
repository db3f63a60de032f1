// A main window in a process of its own, for tests that kill it. It signs in with the settings
// of the test's folders (HOME and the XDG folders come from the test) and then:
//   download ITEM FOLDER  downloads the item (its saved string) into FOLDER and runs until killed;
//   resume                says how many rows came back and how many of them are held ("rows N
//                         held H"), resumes them all and waits until they are over ("done D");
//                         its exit code is 0 when every row is done.
#include "client/ZumoItemList.h"
#include "common/widgets/LanguageFile.h"
#include "ui/ExplorerForm.h"
#include "ui/StreamListModel.h"

#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

namespace {

void Say(const QByteArray& ALine) {
    std::fputs((ALine + '\n').constData(), stdout);
    std::fflush(stdout);
}

int Resume(TExplorerForm& AForm) {
    auto* view = AForm.findChild<QTreeView*>(QStringLiteral("StreamListView"));
    auto* rows = dynamic_cast<TStreamListModel*>(view->model());
    int held = 0;
    for (int row = 0; row < rows->Count(); ++row)
        held += rows->Held(row) && rows->Text(row, TStreamListModel::colState) == "Paused";
    Say("rows " + QByteArray::number(rows->Count()) + " held " + QByteArray::number(held));
    view->selectAll();
    view->setCurrentIndex(rows->index(0, 0));
    auto* resume = AForm.findChild<QAction*>(QStringLiteral("Act_StreamResume"));
    if (rows->Count() == 0 ||
        !zumotest::waitFor([&] { return resume->isEnabled(); }, std::chrono::seconds(30)))
        return 2;
    resume->trigger();
    int done = 0;
    zumotest::waitFor(
        [&] {
            done = 0;
            for (int row = 0; row < rows->Count(); ++row)
                done += rows->Worker(row)->EndOfExecute() && rows->Worker(row)->State() == ptDone;
            return done == rows->Count();
        },
        std::chrono::seconds(300));
    Say("done " + QByteArray::number(done));
    return done == rows->Count() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || (args[2] == "download" && args.size() != 5)) {
        std::fputs("usage: zumo_window_child PROGRAM download ITEM FOLDER | PROGRAM resume\n",
                   stderr);
        return 64;
    }
    SetDefaultLanguageFileName(QString());
    auto form = std::make_unique<TExplorerForm>(args[1], QStringList());
    form->show();
    form->findChild<QAction*>(QStringLiteral("Act_Signin"))->trigger();
    if (!zumotest::waitFor([&] { return !form->CommandRunning(); }, std::chrono::seconds(60)) ||
        !form->ZumoFileSystem()->Enabled()) {
        Say("not signed in");
        return 3;
    }
    if (args[2] == "resume")
        return Resume(*form);
    // The item as the service shows it now, as a listing of the window would give it.
    const TZumoItem saved(args[3]);
    QString answer;
    const std::unique_ptr<TZumoItem> item = form->ZumoFileSystem()->GetItemProperty(&saved, answer);
    if (!item)
        return 4;
    item->Path = saved.Path;
    TZumoItemList items;
    items.AddCopy(item.get());
    if (form->AddDownloadFiles(items, args[4], false, true) != 1)
        return 5;
    Say("started");
    // A download that ends before it is killed says how (for the test's diagnostics).
    auto* rows = dynamic_cast<TStreamListModel*>(
        form->findChild<QTreeView*>(QStringLiteral("StreamListView"))->model());
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (rows->Count() > 0 && rows->Finished(0)) {
            Say("over " + QByteArray::number(rows->Worker(0)->State()) + ' ' +
                rows->Worker(0)->Failure().toUtf8());
            watch.stop();
        }
    });
    watch.start(200);
    return app.exec();
}
