// Thumbnails and previews against the local service: fetched into the item cache folder, then
// taken from there; the receiver's cancel; items with one picture only; a client destroyed
// while a fetch waits for the service.
#include "TransferSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <atomic>
#include <thread>

namespace zumotest {
namespace {

struct PreviewEvent {
    bool done = false;
    bool isPreview = false;
    QString file;
};

class Preview : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        fs = Client();
        fs->SetOnZumoDownloadPreview([this](TZumoPreviewThumbnailDownloadThread*, const TZumoItem*,
                                            bool done, bool isPreview, const QString& file,
                                            bool& varCancel) {
            std::lock_guard lock(mutex);
            events.push_back({done, isPreview, file});
            varCancel = cancelAtThumbnail && !isPreview;
        });
        picture = Find(*fs, {"Home Dock", "Main Disk", "Pictures", "Circles.jpg"});
        ASSERT_TRUE(picture);
        ASSERT_FALSE(picture->ThumbnailId.isEmpty());
        ASSERT_FALSE(picture->PreviewId.isEmpty());
    }
    // Starts a fetch and waits until it has deleted itself; the events it raised.
    std::vector<PreviewEvent> Fetch(const TZumoItem& AItem, TZumoThumbnailPreview AKind) {
        {
            std::lock_guard lock(mutex);
            events.clear();
        }
        EXPECT_NE(DownloadPreviewThumbnail(fs.get(), &AItem, AKind), nullptr);
        EXPECT_TRUE(waitFor([] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return TZumoPreviewThumbnailDownloadThread::InstanceCount() == 0;
        }));
        std::lock_guard lock(mutex);
        return events;
    }
    int PictureGets(const QString& AId) {
        TZumoItem picturePart(*picture);
        picturePart.ItemId = AId;
        return int(ContentLines(picturePart, "GET").size());
    }
    std::unique_ptr<TZumoFileSystem4> fs;
    std::unique_ptr<TZumoItem> picture;
    std::mutex mutex;
    std::vector<PreviewEvent> events;
    bool cancelAtThumbnail = false;
};

TEST_F(Preview, FetchedOnceThenTakenFromTheCache) {
    const int thumbGets = PictureGets(picture->ThumbnailId);
    const int previewGets = PictureGets(picture->PreviewId);
    const auto first = Fetch(*picture, ptpThumbnailPreview);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(first[0].done);
    EXPECT_FALSE(first[0].isPreview);
    EXPECT_TRUE(first[0].file.endsWith("/.thumbnail.tmp"));
    EXPECT_TRUE(first[1].done);
    EXPECT_TRUE(first[1].isPreview);
    EXPECT_TRUE(first[1].file.endsWith("/.preview.tmp"));
    EXPECT_FALSE(QImage(first[0].file, "JPEG").isNull());
    EXPECT_FALSE(QImage(first[1].file, "JPEG").isNull());
    EXPECT_EQ(QDir(fs->ItemCacheDirectory(picture.get()))
                  .entryList({"*.tmp.*"}, QDir::Hidden | QDir::Files),
              QStringList{});
    // Again: the cached preview alone, no request.
    const auto second = Fetch(*picture, ptpThumbnailPreview);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(second[0].done);
    EXPECT_TRUE(second[0].isPreview);
    // The thumbnail alone, from the cache too.
    const auto third = Fetch(*picture, ptpThumbnail);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_FALSE(third[0].isPreview);
    EXPECT_EQ(PictureGets(picture->ThumbnailId), thumbGets + 1);
    EXPECT_EQ(PictureGets(picture->PreviewId), previewGets + 1);
}

TEST_F(Preview, CancelAtTheThumbnailSkipsThePreview) {
    TZumoItem fresh(*picture);
    fresh.ItemId = picture->ItemId; // same pictures, its own cache state
    fs->EraseFileCache();
    cancelAtThumbnail = true;
    const int previewGets = PictureGets(picture->PreviewId);
    const auto events = Fetch(fresh, ptpThumbnailPreview);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].isPreview);
    EXPECT_EQ(PictureGets(picture->PreviewId), previewGets);
}

TEST_F(Preview, OnlyAPreviewIdGivesOneEvent) {
    fs->EraseFileCache();
    TZumoItem onlyPreview(*picture);
    onlyPreview.ThumbnailId.clear();
    const auto events = Fetch(onlyPreview, ptpThumbnailPreview);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].isPreview);
    EXPECT_TRUE(events[0].done);
}

TEST_F(Preview, AFailedPictureIsReportedNotDone) {
    fs->EraseFileCache();
    TZumoItem broken(*picture);
    broken.ThumbnailId = "no-such-picture";
    const auto events = Fetch(broken, ptpThumbnailPreview);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[0].done); // the failed thumbnail does not stop the preview
    EXPECT_TRUE(events[1].done);
}

TEST_F(Preview, DestroyingTheClientStopsAFetchAndWaitsForIt) {
    fs->EraseFileCache();
    ASSERT_TRUE(Server().setFaults({.stallMs = 120000}));
    const qint64 before = Server().receivedRequests();
    ASSERT_NE(DownloadPreviewThumbnail(fs.get(), picture.get(), ptpThumbnailPreview), nullptr);
    ASSERT_TRUE(waitFor([&] { return Server().receivedRequests() > before; }));
    EXPECT_EQ(fs->PreviewThreads().Count(), 1);
    // The held-back request is cut short; without that the client would wait for the stall.
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        fs.reset();
        destroyed = true;
    });
    EXPECT_TRUE(waitFor([&] { return destroyed.load(); }, std::chrono::seconds(12)));
    destroyer.join();
    EXPECT_TRUE(Server().clearFaults());
    std::lock_guard lock(mutex);
    EXPECT_TRUE(events.empty()); // a stopped fetch reports nothing
}

} // namespace
} // namespace zumotest
