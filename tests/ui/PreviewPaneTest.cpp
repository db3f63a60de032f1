// The preview pane of the main window against a real zumoserver: the demo pictures fitted to the
// pane from the full picture, no picture for several rows, an older fetch cancelled when another
// file is selected, a file that does not decode, and the window closed while a fetch waits.
#include "BrowseTestSupport.h"
#include "common/FileUtils.h"
#include "common/widgets/IniResource.h"
#include "imaging/BitmapUtils.h"
#include "transfer/ZumoPreviewThread.h"
#include "ui/FileListModel.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QSplitter>
#include <QTreeView>

using namespace zumotest;

namespace {

const QStringList kPictures{"Home Dock", "Main Disk", "Pictures"};
// The service's previews of the demo pictures (at most 1024 pixels each way).
const QSize kCirclesPreview(1024, 768);

class PreviewPaneTest : public BrowseTest {
protected:
    void TearDown() override {
        EXPECT_TRUE(Server().clearFaults());
        BrowseTest::TearDown();
    }
    static QLabel* Pane(TExplorerForm& AForm) { return Child<QLabel>(AForm, "PreviewPanel"); }
    static QLabel* Image(TExplorerForm& AForm) { return Child<QLabel>(AForm, "PreviewImage"); }
    static QString Caption(const char* AKey) {
        return IniResourceString(QStringLiteral("ExplorerForm"), QLatin1String(AKey));
    }
    // The window in "Pictures" with the pane shown and no file selected; the pictures are
    // fetched anew.
    std::unique_ptr<TExplorerForm> PicturesWithPane() {
        auto form = SignedInForm();
        form->ZumoFileSystem()->EraseFileCache();
        EXPECT_TRUE(OpenNode(*form, kPictures));
        List(*form)->setFocus();
        List(*form)->clearSelection();
        Child<QAction>(*form, "Act_Preview")->trigger();
        EXPECT_FALSE(Pane(*form)->isHidden());
        EXPECT_EQ(Pane(*form)->text(), Caption("PreviewSelect"));
        return form;
    }
    const TZumoItem* Item(TExplorerForm& AForm, const QString& AName) {
        const auto* model = dynamic_cast<const TFileListModel*>(List(AForm)->model());
        return model->ItemAt(RowOf(AForm, AName));
    }
    // The picture is shown at the size that fits the pane now.
    static bool ShowsFitted(TExplorerForm& AForm, const QSize& APicture) {
        QLabel* image = Image(AForm);
        return !image->isHidden() && Pane(AForm)->text().isEmpty() &&
               image->pixmap().size() == FitPictureSize(APicture, image->size());
    }
    static bool FetchesEnded(TExplorerForm& AForm) {
        return waitFor([&] { return AForm.ZumoFileSystem()->PreviewThreads().Count() == 0; },
                       std::chrono::seconds(60));
    }
    // GET requests of a picture id that the service answered.
    static int PictureGets(const QString& AId) {
        Requests(QStringLiteral("noSuchMethod")); // every request before it is logged now
        return int(Server().logText().count(u'/' + AId + u' '));
    }
};

// The preview replaces the thumbnail; a wider pane scales again from the full picture.
TEST_F(PreviewPaneTest, APictureIsFittedToThePaneFromTheFullPicture) {
    auto form = PicturesWithPane();
    SelectOnly(*form, {"Circles.jpg"});
    EXPECT_TRUE(Pane(*form)->text() == Caption("PreviewDownloading") ||
                Pane(*form)->text().isEmpty());
    ASSERT_TRUE(waitFor([&] { return ShowsFitted(*form, kCirclesPreview); }))
        << Image(*form)->pixmap().width() << "x" << Image(*form)->pixmap().height() << " in "
        << Image(*form)->width() << "x" << Image(*form)->height();
    const int narrow = Image(*form)->pixmap().width();

    auto* splitter = Child<QSplitter>(*form, "Splitter_Preview");
    splitter->setSizes({splitter->width() - 420, 420});
    ASSERT_TRUE(waitFor([&] {
        return Image(*form)->pixmap().width() > narrow && ShowsFitted(*form, kCirclesPreview);
    }));
    splitter->setSizes({splitter->width() - 210, 210});
    ASSERT_TRUE(waitFor([&] {
        return Image(*form)->pixmap().width() < 210 && ShowsFitted(*form, kCirclesPreview);
    }));

    // Another folder empties the pane.
    ASSERT_TRUE(OpenNode(*form, {"Home Dock", "Main Disk", "Pictures", "Holidays 2023"}));
    EXPECT_TRUE(Image(*form)->isHidden());
    EXPECT_EQ(Pane(*form)->text(), Caption("PreviewSelect"));
}

TEST_F(PreviewPaneTest, SeveralRowsOrAFolderShowNoPicture) {
    auto form = PicturesWithPane();
    SelectOnly(*form, {"Holidays 2023"});
    EXPECT_EQ(Pane(*form)->text(), Caption("PreviewNoAvailable"));
    EXPECT_EQ(form->ZumoFileSystem()->PreviewThreads().Count(), 0);

    // The pane switched on with two rows selected.
    Child<QAction>(*form, "Act_Preview")->trigger();
    ASSERT_TRUE(Pane(*form)->isHidden());
    SelectOnly(*form, {"Circles.jpg", "Sunset.jpg"});
    Child<QAction>(*form, "Act_Preview")->trigger();
    EXPECT_FALSE(Pane(*form)->isHidden());
    EXPECT_EQ(form->ZumoFileSystem()->PreviewThreads().Count(), 0);
    EXPECT_TRUE(Image(*form)->isHidden());

    // One row again: switching the pane on fetches its picture.
    Child<QAction>(*form, "Act_Preview")->trigger();
    SelectOnly(*form, {"Circles.jpg"});
    Child<QAction>(*form, "Act_Preview")->trigger();
    EXPECT_TRUE(waitFor([&] { return ShowsFitted(*form, kCirclesPreview); }));
}

// The second file is selected while the first file's thumbnail is held back: that fetch stops
// there and never asks for its preview.
TEST_F(PreviewPaneTest, SelectingAnotherFileCancelsTheOlderFetch) {
    auto form = PicturesWithPane();
    const TZumoItem sunset(*Item(*form, "Sunset.jpg"));
    const int thumbnails = PictureGets(sunset.ThumbnailId);
    const int previews = PictureGets(sunset.PreviewId);
    ASSERT_TRUE(Server().setFaults({.stallMs = 1500}));
    SelectOnly(*form, {"Sunset.jpg"});
    ASSERT_EQ(form->ZumoFileSystem()->PreviewThreads().Count(), 1);
    SelectOnly(*form, {"Circles.jpg"});
    ASSERT_TRUE(FetchesEnded(*form));
    ASSERT_TRUE(Server().clearFaults());
    EXPECT_TRUE(waitFor([&] { return ShowsFitted(*form, kCirclesPreview); }));
    // The older fetch's thumbnail request was cut short (the service may not have logged it).
    EXPECT_LE(PictureGets(sunset.ThumbnailId), thumbnails + 1);
    EXPECT_EQ(PictureGets(sunset.PreviewId), previews);
}

// Selections in a row under a service that holds every answer: each new one stops the fetches
// before it, so one fetch runs at a time however fast the user moves.
TEST_F(PreviewPaneTest, OneFetchRunsAtATime) {
    auto form = PicturesWithPane();
    ASSERT_TRUE(Server().setFaults({.stallMs = 120000}));
    const QStringList names{"Sunset.jpg", "Circles.jpg", "Ocean waves.png", "Sunset.jpg"};
    for (const QString& name : names)
        SelectOnly(*form, {name});
    EXPECT_TRUE(waitFor([&] { return form->ZumoFileSystem()->PreviewThreads().Count() == 1; }));
    EXPECT_EQ(Pane(*form)->text(), Caption("PreviewDownloading"));
    form.reset();
    EXPECT_TRUE(waitFor([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return TZumoPreviewThumbnailDownloadThread::InstanceCount() == 0;
    }));
}

TEST_F(PreviewPaneTest, AFileThatDoesNotDecodeShowsNoPreview) {
    auto form = PicturesWithPane();
    const TZumoItem* sunset = Item(*form, "Sunset.jpg");
    // A cached preview newer than the file, which is no picture at all.
    TZumoFileSystem4& fs = *form->ZumoFileSystem();
    ASSERT_TRUE(ForcePrivateDirectory(fs.ItemCacheDirectory(sunset)));
    WriteTextFile(fs.ItemCacheDirectory(sunset) + "/.preview.tmp", "not a picture");
    SelectOnly(*form, {"Sunset.jpg"});
    ASSERT_TRUE(FetchesEnded(*form));
    EXPECT_TRUE(waitFor([&] { return Pane(*form)->text() == Caption("PreviewNoAvailable"); }));
    EXPECT_TRUE(Image(*form)->isHidden());
}

// The window goes while a fetch waits for the service: the fetch is stopped and waited for
// before the client goes (run under AddressSanitizer, a fetch left running would touch it).
TEST_F(PreviewPaneTest, ClosingTheWindowDuringAFetch) {
    auto form = PicturesWithPane();
    ASSERT_TRUE(Server().setFaults({.stallMs = 120000}));
    const qint64 before = Server().receivedRequests();
    SelectOnly(*form, {"Circles.jpg"});
    ASSERT_TRUE(waitFor([&] { return Server().receivedRequests() > before; }));
    ASSERT_EQ(form->ZumoFileSystem()->PreviewThreads().Count(), 1);
    form.reset();
    EXPECT_TRUE(waitFor([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return TZumoPreviewThumbnailDownloadThread::InstanceCount() == 0;
    }));
}

} // namespace
