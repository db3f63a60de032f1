// Closing the main window when nothing runs, and the cache clean-up when the window is destroyed
// (signed in against a real zumoserver). Closing with transfers at work is tried with the stream
// list's tests.
#include "ModalDriver.h"
#include "UiTestSupport.h"
#include "ZumoServerProcess.h"
#include "client/Md5Id.h"
#include "client/ZumoCache.h"
#include "common/FileUtils.h"
#include "common/IniFile.h"
#include "common/widgets/MsgDlgForm.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QSystemTrayIcon>

using namespace zumotest;

namespace {

class ExplorerFormCloseTest : public UiServerTest {
protected:
    // A window whose settings aim at the demo server, its caches in the test's folder.
    std::unique_ptr<TExplorerForm> ServerForm(const QByteArray& AExtOptions = {}) {
        WriteTextFile(InstalledIni(), QString("[Network]\nDefaultHost=%1\nCAFile=%2\n"
                                              "[ExtOptions]\nSigninStartup=0\n")
                                              .arg(server_->host(), server_->caFile())
                                              .toUtf8() +
                                          AExtOptions);
        return NewForm();
    }
    static bool SignIn(TExplorerForm& AForm) {
        return AForm.ZumoFileSystem()->SignIn(server_->demoEmail(), server_->demoPassword());
    }
};

TEST_F(ExplorerFormCloseTest, ClosesWithoutAQuestionWhenNothingRuns) {
    auto form = NewForm();
    ShowForm(*form);
    QSignalSpy closed(form.get(), &TExplorerForm::Closed);
    EXPECT_TRUE(CloseForm(*form)); // a question would fail this test
    EXPECT_EQ(closed.count(), 1);
}

// What destroying a signed-in window leaves of the user's cache folder.
TEST_F(ExplorerFormCloseTest, DestructionRunsTheCacheCleanUpOptions) {
    struct Case {
        const char* Options;
        bool FolderKept;
        bool ItemCacheKept;
        bool ExpiredKept;
    };
    const Case cases[] = {
        {"", true, true, false},
        {"DeleteTempFile=-1\n", true, false, false},
        {"DeleteExpiredCache=0\n", true, true, true},
        {"DeleteTempFile=-1\nDeleteExpiredCache=0\n", true, false, true},
        {"DeleteCacheTempAll=-1\nDeleteTempFile=0\n", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Options);
        auto form = ServerForm(c.Options);
        ASSERT_TRUE(SignIn(*form));
        const QString cache = form->ZumoFileSystem()->CacheDirectory();
        const QString itemCache = cache + QStringLiteral("/0123abcd") + ItemCacheExtension();
        const QString expired = cache + QStringLiteral("/old-listing");
        WriteTextFile(itemCache + QStringLiteral("/copy.bin"), "x");
        WriteTextFile(expired, "y");
        SetFile_TimeStamp(expired, 0, Now() - 30);
        form.reset();

        EXPECT_EQ(QFileInfo(cache).isDir(), c.FolderKept);
        EXPECT_EQ(QFileInfo::exists(itemCache), c.ItemCacheKept);
        EXPECT_EQ(QFileInfo::exists(expired), c.ExpiredKept);
        ForceDeleteDirectory(CacheBase(), false);
    }
}

TEST_F(ExplorerFormCloseTest, SignedOutWindowLeavesTheCacheAlone) {
    auto form = ServerForm("DeleteCacheTempAll=-1\n");
    const QString file = CacheBase() + QStringLiteral("/kept");
    WriteTextFile(file, "z");
    form.reset();
    EXPECT_TRUE(QFileInfo::exists(file));
}

} // namespace
