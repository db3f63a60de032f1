// The window as a client of a Wayland compositor (a Weston of its own, tests/support/run-in-weston)
// against a real demo zumoserver: it opens natively with its dialogs, other clients (wl-clipboard)
// read what Copy puts on the compositor's clipboard and the window pastes what they put there, and
// the place the compositor never tells does not overwrite the one kept in the settings.
#include "ChildProcess.h"
#include "StreamTestSupport.h"
#include "common/IniFile.h"
#include "common/desktop/DesktopClipboard.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTreeView>
#include <QUrl>
#include <QWindow>

using namespace zumotest;

namespace {

class WaylandTest : public StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"))
            << "run under tests/support/run-in-weston";
    }

    static bool Exposed(QWidget* AWindow) {
        return AWindow->isVisible() && AWindow->windowHandle() &&
               AWindow->windowHandle()->isExposed();
    }
    static QStringList ClipboardFiles() {
        QStringList files;
        GetFilesFromClipbord(files);
        return files;
    }
};

TEST_F(WaylandTest, TheWindowAndItsDialogsOpenAndTheKeptPlaceStays) {
    WriteTextFile(InstalledIni(), "[ExplorerForm]\nState=1\nTop=40\nLeft=30\nWidth=800\n"
                                  "Height=600\n");
    auto form = NewForm();
    ShowForm(*form);
    EXPECT_TRUE(waitFor([&] { return form->size() == QSize(800, 600); }))
        << form->width() << "x" << form->height();

    // A dialog of the window, the options, is a window of the compositor too.
    bool shown = false;
    {
        ModalScript script({[&](QWidget* ADialog) {
            shown = waitFor([&] { return Exposed(ADialog); });
            ADialog->close();
        }});
        Trigger(*form, "Act_Option");
        EXPECT_TRUE(script.Done());
    }
    EXPECT_TRUE(shown);

    form->resize(820, 610);
    ASSERT_TRUE(waitFor([&] { return form->size() == QSize(820, 610); }));
    ASSERT_TRUE(CloseForm(*form));
    form.reset();
    EXPECT_EQ(TIniFile(InstalledIni()).ReadSectionValues(QStringLiteral("ExplorerForm")),
              QStringList({"State=1", "Top=40", "Left=30", "Width=820", "Height=610"}));
}

// Copy puts the launcher on the compositor's clipboard, where wl-paste finds it; files that
// wl-copy offers are pasted, that is uploaded into the folder shown.
TEST_F(WaylandTest, CopyAndPasteGoThroughTheCompositorsClipboard) {
    auto form = SignedInForm(QStringLiteral("[ExtOptions]\nRemoveStreamList=0\n"));
    const std::unique_ptr<TZumoItem> folder = RemoteFolder(*form);
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(OpenNode(*form, kMainDisk));
    List(*form)->setFocus();
    SelectOnly(*form, {"Readme.txt"});
    Trigger(*form, "Act_Copy");
    QByteArray uris;
    ASSERT_EQ(RunTool(QStringLiteral("/usr/bin/wl-paste"),
                      {"--no-newline", "--type", "text/uri-list"}, &uris),
              0);
    const QStringList lines =
        QString::fromUtf8(uris).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'|').toStdString();
    const QString link = QUrl(lines.constFirst()).toLocalFile();
    EXPECT_EQ(QFileInfo(link).fileName(), QStringLiteral("Readme.txt download from zumo.desktop"));
    EXPECT_TRUE(link.startsWith(form->ZumoFileSystem()->CacheDirectory() + u'/'));

    ASSERT_TRUE(OpenNode(*form, kMainDisk + QStringList{folder->ItemName}));
    const QString local = LocalFolder(QStringLiteral("offered")) + QStringLiteral("/from wl.txt");
    WriteTextFile(local, "offered by another client");
    ChildProcess offer;
    ASSERT_TRUE(offer.spawn(QStringLiteral("/usr/bin/wl-copy"),
                            {"--foreground", "--type", "text/uri-list", "--",
                             QString::fromLatin1(QUrl::fromLocalFile(local).toEncoded() + "\r\n")},
                            {.outFile = Path("wl-copy.log"), .errFile = Path("wl-copy.log")}));
    ASSERT_TRUE(waitFor([&] { return ClipboardFiles() == QStringList{local}; }))
        << ClipboardFiles().join(u'|').toStdString();
    const int rows = Rows(*form)->Count();
    Trigger(*form, "Act_Paste");
    ASSERT_EQ(Rows(*form)->Count(), rows + 1);
    ASSERT_TRUE(WaitRowOver(*form, rows));
    EXPECT_EQ(Rows(*form)->Worker(rows)->State(), ptDone);
    const TZumoItemList uploaded =
        ItemsIn(*form, kMainDisk + QStringList{folder->ItemName}, {"from wl.txt"});
    ASSERT_EQ(uploaded.Count(), 1);
    EXPECT_EQ(ServiceBytes(*form, *uploaded.Items(0)), QByteArray("offered by another client"));
    offer.stop();
}

} // namespace
