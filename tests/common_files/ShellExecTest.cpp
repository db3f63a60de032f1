// Opening documents and starting programs, directly and from a self-deleting thread.
#include "TestFiles.h"
#include "TestSupport.h"
#include "UrlRecorder.h"
#include "common/desktop/DesktopOpen.h"

#include <QDesktopServices>
#include <QMutex>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace testfiles;
using zumotest::TUrlRecorder;

namespace {

// Sends the opening of file and https addresses to FRecorder instead of the desktop. Also finds
// the touch program, whose visible effect is the files it creates, and makes a folder with a blank
// in its name.
class ShellExecute : public ::testing::Test {
protected:
    void SetUp() override {
        // QDesktopServices::openUrl calls the recorder's "open" slot for these schemes until
        // TearDown removes the handlers, so no real application starts.
        for (const char* scheme : {"file", "https"})
            QDesktopServices::setUrlHandler(scheme, &FRecorder, "open");
        FTouch = QStandardPaths::findExecutable("touch");
        ASSERT_FALSE(FTouch.isEmpty());
        ASSERT_TRUE(QDir().mkpath(Folder()));
    }
    void TearDown() override {
        for (const char* scheme : {"file", "https"})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    QString Folder() const { return FDir.filePath("with blank"); }

    TUrlRecorder FRecorder;
    QString FTouch;
    QTemporaryDir FDir;
};

TEST_F(ShellExecute, OpensDocumentsAndAddressesWithTheDesktop) {
    const QString document = Folder() + "/report.pdf";
    ASSERT_TRUE(WriteBytes(document, "x"));
    // A local path reaches the desktop as a file URL and an address arrives unchanged; the empty
    // name fails and, as the recorded list shows, opens nothing.
    EXPECT_TRUE(ShellExec(document, "", false));
    EXPECT_TRUE(ShellExec("https://example.org/help?x=1", "", false));
    EXPECT_FALSE(ShellExec("", "", false));
    EXPECT_EQ(FRecorder.Urls(),
              QList<QUrl>({QUrl::fromLocalFile(document), QUrl("https://example.org/help?x=1")}));
}

TEST_F(ShellExecute, InAThreadReturnsAtOnceAndOpensFromTheThread) {
    const QString document = Folder() + "/notes.txt";
    // The document is never written: with the thread flag the call returns true at once, and the
    // opening happens later, off the GUI thread.
    EXPECT_TRUE(ShellExec(document, "", true));
    ASSERT_TRUE(zumotest::waitFor([&] { return !FRecorder.Urls().isEmpty(); }));
    EXPECT_EQ(FRecorder.Urls(), QList<QUrl>({QUrl::fromLocalFile(document)}));
    EXPECT_TRUE(FRecorder.OffGuiThread());
    // The starting thread frees itself once done.
    EXPECT_TRUE(zumotest::waitFor([&] { return FRecorder.LastThread().isNull(); }));
}

TEST_F(ShellExecute, StartsAProgramWithItsParameters) {
    const QString first = Folder() + "/first marker";
    const QString second = Folder() + "/second marker";
    const QString third = FDir.filePath("third");
    // Paths with a blank are quoted; in the threaded call, the quoted second path and the bare
    // third one must reach touch as two parameters.
    EXPECT_TRUE(ShellExec(FTouch, '"' + first + '"', false));
    EXPECT_TRUE(ShellExec(FTouch, '"' + second + "\" " + third, true));
    EXPECT_TRUE(zumotest::waitFor([&] {
        return QFileInfo::exists(first) && QFileInfo::exists(second) && QFileInfo::exists(third);
    }));
    EXPECT_FALSE(ShellExec(Folder() + "/no such program", "x", false));
}

TEST_F(ShellExecute, TheThreadFreesItself) {
    // The test never deletes the thread. A QPointer turns null when its QObject is destroyed, so
    // waiting for that shows the thread freed itself after starting the program.
    auto* thread = new TShellExecuteThread;
    thread->SetFileName(FTouch);
    thread->SetParameter('"' + Folder() + "/marker\"");
    EXPECT_EQ(thread->FileName(), FTouch);
    const QPointer<TShellExecuteThread> alive(thread);
    thread->start();
    EXPECT_TRUE(zumotest::waitFor([&] { return alive.isNull(); }));
    // The program was started detached; it may still be running.
    EXPECT_TRUE(zumotest::waitFor([&] { return QFileInfo::exists(Folder() + "/marker"); }));
}

} // namespace
