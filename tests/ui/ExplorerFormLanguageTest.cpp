// The language file beside the executable changes the main window's title, captions, hints, menu
// titles and column titles, and the texts the window fetches (the preview caption, the question
// at close).
#include "ModalDriver.h"
#include "UiTestSupport.h"
#include "common/widgets/MsgDlgForm.h"
#include "transfer/ZumoTransferFactory.h"
#include "ui/StreamListModel.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWidgetAction>

using namespace zumotest;

namespace {

QString Header(const TExplorerForm& AForm, const char* AView, int AColumn) {
    return AForm.findChild<QTreeView*>(QLatin1String(AView))
        ->model()
        ->headerData(AColumn, Qt::Horizontal)
        .toString();
}

class ExplorerFormLanguageTest : public UiTest {
protected:
    void WriteLanguage(const QByteArray& AText) {
        WriteTextFile(Path(QStringLiteral("bin/zumoviewer.lng")), AText);
    }
};

TEST_F(ExplorerFormLanguageTest, SectionChangesTheWindowsTextsEntryByEntry) {
    WriteLanguage("[ExplorerForm]\n"
                  "_Caption=Zumo Betrachter\n"
                  "Exit=B&eenden\n"
                  "Exit.Hint=Programm beenden\n"
                  "download.hint=Herunterladen\n"
                  "Signin=\n"
                  "Signin.Hint=\n"
                  "File=&Datei\n"
                  "DownloadRoot=&Laden\n"
                  "DirLoadWait=Bitte warten...\n"
                  "FileListView.Header.1=Gr\xc3\xb6\xc3\x9f"
                  "e\n"
                  "FileListView.Header.3=\n"
                  "StreamListView.Header.6=Zustand\n"
                  "FileListView.Name=Dateien\n"
                  "PreviewPanel.Name=Vorschau\n"
                  "OrderBySize=Nach &Gr\xc3\xb6\xc3\x9f"
                  "e\n"
                  "PreviewSelect=Eine Datei w\xc3\xa4hlen.\n");
    auto form = NewForm({"/debug"});

    // "_Caption" replaces the whole title, version and all.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Zumo Betrachter"));
    auto* exit = Child<QAction>(*form, "Act_Exit");
    EXPECT_EQ(exit->text(), QStringLiteral("B&eenden"));
    EXPECT_EQ(exit->toolTip(), QStringLiteral("Programm beenden"));
    // Entry names ignore letter case; the tool button shows its command's new hint.
    EXPECT_EQ(Child<QAction>(*form, "Act_Download")->toolTip(), QStringLiteral("Herunterladen"));
    auto* bar = Child<QToolBar>(*form, "ToolBar1");
    bool seen = false;
    for (QAction* action : bar->actions()) {
        if (auto* holder = qobject_cast<QWidgetAction*>(action)) {
            EXPECT_EQ(bar->widgetForAction(holder)->toolTip(), QStringLiteral("Herunterladen"));
            seen = true;
        }
    }
    EXPECT_TRUE(seen);
    // Empty caption and hint entries leave the built-in texts.
    EXPECT_EQ(Child<QAction>(*form, "Act_Signin")->text(), QStringLiteral("&Sign-in..."));
    EXPECT_EQ(Child<QAction>(*form, "Act_Signin")->toolTip(), QStringLiteral("Sign-in"));
    // Menu titles, the submenus bound to a command included.
    EXPECT_EQ(Child<QMenu>(*form, "mn_File")->title(), QStringLiteral("&Datei"));
    EXPECT_EQ(Child<QAction>(*form, "Act_DownloadRoot")->text(), QStringLiteral("&Laden"));
    EXPECT_EQ(Child<QMenu>(*form, "pop_DownloadRoot")->menuAction()->text(),
              QStringLiteral("&Laden"));
    // The panel's caption; the column titles, where an empty entry empties the title.
    EXPECT_EQ(Child<QLabel>(*form, "Panel_DirLoadWait")->text(), QStringLiteral("Bitte warten..."));
    EXPECT_EQ(Header(*form, "FileListView", 0), QStringLiteral("Name"));
    EXPECT_EQ(Header(*form, "FileListView", 1), QStringLiteral("Gr\u00f6\u00dfe"));
    EXPECT_EQ(Header(*form, "FileListView", 3), QString());
    EXPECT_EQ(Header(*form, "StreamListView", 6), QStringLiteral("Zustand"));
    EXPECT_EQ(Header(*form, "StreamListView", 5), QStringLiteral("Time/Rate"));
    // A message text of the window's section, fetched at creation.
    EXPECT_EQ(Child<QLabel>(*form, "PreviewPanel")->text(),
              QStringLiteral("Eine Datei w\u00e4hlen."));
    // The names a screen reader says for the panes; the captions of the commands bound to no
    // menu item.
    EXPECT_EQ(Child<QTreeView>(*form, "FileListView")->accessibleName(), QStringLiteral("Dateien"));
    EXPECT_EQ(Child<QLabel>(*form, "PreviewPanel")->accessibleName(), QStringLiteral("Vorschau"));
    EXPECT_EQ(Child<QTreeView>(*form, "DirTreeView")->accessibleName(), QStringLiteral("Folders"));
    EXPECT_EQ(Child<QAction>(*form, "Act_OrderBySize")->text(),
              QStringLiteral("Nach &Gr\u00f6\u00dfe"));
}

TEST_F(ExplorerFormLanguageTest, CloseQuestionComesFromTheLanguageFile) {
    WriteLanguage("[Dialogs]\nStreamCloseQuery=Es l\xc3\xa4uft noch etwas.\\nIm Hintergrund "
                  "weiter?\n");
    auto form = NewForm();
    // A row waiting to start counts as running.
    TZumoItem item;
    item.ItemType = piFile;
    item.ItemName = QStringLiteral("a.txt");
    auto* rows =
        dynamic_cast<TStreamListModel*>(Child<QTreeView>(*form, "StreamListView")->model());
    ASSERT_NE(rows, nullptr);
    rows->AddRow(Download(form->ZumoFileSystem(), &item, Path("dl"), false, false, false, false),
                 item.ItemName, QString(), QString(), 0);
    ShowForm(*form);
    AnswerMsgDlg("Cancel", [](TMsgDlgForm* box) {
        EXPECT_EQ(box->findChild<QLabel*>("Message")->text(),
                  QStringLiteral("Es l\u00e4uft noch etwas.\nIm Hintergrund weiter?"));
    });
    EXPECT_FALSE(CloseForm(*form));
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->InBackground());
}

TEST_F(ExplorerFormLanguageTest, WithoutALanguageFileTheBuiltInTextsStay) {
    auto form = NewForm();
    EXPECT_EQ(Child<QAction>(*form, "Act_Exit")->text(), QStringLiteral("E&xit"));
    EXPECT_EQ(Child<QMenu>(*form, "mn_File")->title(), QStringLiteral("&File"));
    EXPECT_EQ(Header(*form, "FileListView", 2), QStringLiteral("Modify Time"));
}

} // namespace
