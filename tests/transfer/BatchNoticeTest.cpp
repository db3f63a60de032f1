// The summary of a batch of ended transfers: its sentence, its title, and whether it makes a
// notice under each setting.
#include "transfer/ZumoBatchNotice.h"

#include <gtest/gtest.h>

namespace {

// One transfer's end: its kind and the state it ended in.
struct End {
    TZumoStreamType type;
    TZumoStreamState state;
};

// Each case gives the ends in order, the expected sentence, and whether any end counts as failed.
// Both ptError and ptTransferCheckError count as failures. The third case shows kinds reported as
// downloads, uploads, then copies (psTransfer), whatever order the ends came in.
TEST(TransferBatch, OneSentenceSumsUpTheBatch) {
    const struct {
        std::vector<End> ends;
        const char* body;
        bool failed;
    } cases[] = {
        {{{psDownload, ptDone}}, "1 download done", false},
        {{{psDownload, ptDone}, {psDownload, ptDone}, {psDownload, ptError}, {psDownload, ptDone}},
         "3 downloads done, 1 failed",
         true},
        {{{psUpload, ptDone},
          {psDownload, ptTransferCheckError},
          {psTransfer, ptDone},
          {psTransfer, ptDone},
          {psDownload, ptDone}},
         "1 download done, 1 failed; 1 upload done; 2 copies done",
         true},
        {{{psUpload, ptError}, {psUpload, ptError}}, "0 uploads done, 2 failed", true},
        // Cancelled by the user: not counted.
        {{{psDownload, ptDone}, {psDownload, ptCancel}}, "1 download done", false},
    };
    for (const auto& c : cases) {
        TTransferBatch batch;
        for (const End& end : c.ends)
            batch.Ended(end.type, end.state);
        // Default-constructed texts must give the English wording.
        EXPECT_EQ(batch.Body({}), c.body);
        EXPECT_EQ(batch.Title({}),
                  c.failed ? "Transfers finished with errors" : "Transfers finished");
        // nmOn notifies for any counted end, nmErrorsOnly only when something failed, and nmOff
        // never.
        EXPECT_EQ(batch.Notifies(nmOn), true) << c.body;
        EXPECT_EQ(batch.Notifies(nmErrorsOnly), c.failed) << c.body;
        EXPECT_EQ(batch.Notifies(nmOff), false) << c.body;
    }
}

// Texts carry a %d for the count; here both counts come from the caller's wording, and the
// sentence keeps the ", " between parts.
TEST(TransferBatch, TextsComeFromTheCaller) {
    TBatchNoticeTexts texts;
    texts.DownloadsDone = "%d Downloads fertig";
    texts.Failed = "%d fehlgeschlagen";
    TTransferBatch batch;
    batch.Ended(psDownload, ptDone);
    batch.Ended(psDownload, ptDone);
    batch.Ended(psDownload, ptError);
    EXPECT_EQ(batch.Body(texts), "2 Downloads fertig, 1 fehlgeschlagen");
}

TEST(TransferBatch, AnEmptyOrClearedBatchMakesNoNoticeAndKeepsTheLastFolder) {
    TTransferBatch batch;
    EXPECT_TRUE(batch.IsEmpty());
    EXPECT_FALSE(batch.Notifies(nmOn));
    // A state that is not an end, and a cancelled end, both leave the batch empty.
    batch.Ended(psDownload, ptWork); // not an end
    batch.Ended(psDownload, ptCancel);
    EXPECT_TRUE(batch.IsEmpty());
    batch.Ended(psDownload, ptDone, "/home/u/a");
    batch.Ended(psDownload, ptError, "/home/u/b"); // failed: nothing to open there
    batch.Ended(psUpload, ptDone, "/home/u/c");    // an upload's folder is remote
    // Only the successful download's folder is kept; the failed download's and the upload's are
    // ignored.
    EXPECT_EQ(batch.DownloadFolder(), "/home/u/a");
    EXPECT_EQ(batch.FailedCount(), 1);
    batch.Clear();
    EXPECT_TRUE(batch.IsEmpty());
    EXPECT_TRUE(batch.DownloadFolder().isEmpty());
}

} // namespace
