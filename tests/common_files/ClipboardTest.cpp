// The clipboard's file list, on the offscreen platform's clipboard.
#include "TestFiles.h"
#include "common/desktop/DesktopClipboard.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <thread>

using namespace testfiles;

namespace {

class Clipboard : public ::testing::Test {
protected:
    // Each test starts from an empty clipboard, and FDir's folder is removed with the fixture.
    void SetUp() override { QGuiApplication::clipboard()->clear(); }
    QString Path(const QString& AName) const { return FDir.filePath(AName); }
    QTemporaryDir FDir;
};

TEST_F(Clipboard, FileAndFolderRoundTrip) {
    // The name holds a blank, accented letters and '#', all of which need escaping in a file URL.
    ASSERT_TRUE(WriteBytes(Path("report \u00E9t\u00E9 #1.pdf"), "x"));
    ASSERT_TRUE(QDir().mkdir(Path("a folder")));
    for (const QString& name :
         {QStringLiteral("report \u00E9t\u00E9 #1.pdf"), QStringLiteral("a folder")}) {
        ASSERT_TRUE(CopyFileToClipbord(Path(name)));
        // The list starts non-empty to show that reading replaces its contents instead of
        // appending.
        QStringList files{"stale"};
        ASSERT_TRUE(GetFilesFromClipbord(files));
        EXPECT_EQ(files, QStringList({Path(name)}));
    }
}

TEST_F(Clipboard, OffersTheFormatsFileManagersPaste) {
    ASSERT_TRUE(WriteBytes(Path("a b"), "x"));
    ASSERT_TRUE(CopyFileToClipbord(Path("a b")));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    const QUrl url = QUrl::fromLocalFile(Path("a b"));
    EXPECT_EQ(data->urls(), QList<QUrl>({url}));
    // The copy offers a URL list and a copied-files entry. The entry's first line, "copy", names
    // the operation, followed by the encoded URL.
    EXPECT_EQ(data->data("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
}

TEST_F(Clipboard, NothingThereLeavesTheClipboardAlone) {
    // A failed copy must not clear what the clipboard already holds.
    QGuiApplication::clipboard()->setText("keep me");
    EXPECT_FALSE(CopyFileToClipbord(Path("missing")));
    EXPECT_FALSE(CopyFileToClipbord(""));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "keep me");
    QStringList files{"stale"};
    // Reading text that is no file list returns false and leaves the list empty.
    EXPECT_FALSE(GetFilesFromClipbord(files)); // text is no file list
    EXPECT_TRUE(files.isEmpty());
}

TEST_F(Clipboard, ReadsListsOfOtherProgramsInOrder) {
    auto* uris = new QMimeData;
    // A web URL is skipped while the local files keep their order.
    uris->setUrls({QUrl::fromLocalFile("/tmp/one"), QUrl("https://example.org/x"),
                   QUrl::fromLocalFile("/tmp/two words")});
    QGuiApplication::clipboard()->setMimeData(uris);
    QStringList files;
    ASSERT_TRUE(GetFilesFromClipbord(files));
    EXPECT_EQ(files, QStringList({"/tmp/one", "/tmp/two words"}));

    auto* gnome = new QMimeData;
    // The cut operation is accepted too, and percent escapes such as %20 are decoded into blanks.
    gnome->setData("x-special/gnome-copied-files", "cut\nfile:///tmp/a%20b\nfile:///tmp/c\n");
    QGuiApplication::clipboard()->setMimeData(gnome);
    ASSERT_TRUE(GetFilesFromClipbord(files));
    EXPECT_EQ(files, QStringList({"/tmp/a b", "/tmp/c"}));
}

TEST_F(Clipboard, RefusedOffTheGuiThread) {
    ASSERT_TRUE(WriteBytes(Path("f"), "x"));
    bool copied = true, read = true;
    // Both calls on a thread other than the GUI thread return false instead of touching the
    // clipboard.
    std::thread([&] {
        copied = CopyFileToClipbord(Path("f"));
        QStringList files;
        read = GetFilesFromClipbord(files);
    }).join();
    EXPECT_FALSE(copied);
    EXPECT_FALSE(read);
}

} // namespace
