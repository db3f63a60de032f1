// The client's settings file: defaults, keys, round trips.
#include "client/WebRequest.h"
#include "client/ZumoFileSystem4.h"
#include "common/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary directory. Path() names the settings file inside it, and
// Write() sets that file's content before a TZumoFileSystem4 is built on it.
class Settings : public ::testing::Test {
protected:
    QString Path() const { return dir.filePath("zumoviewer.ini"); }
    void Write(const QByteArray& text) {
        QFile f(Path());
        // Opening WriteOnly truncates, so each Write() replaces the file rather than appending to
        // it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir dir;
};

TEST_F(Settings, NewClientOnAnEmptyFileHasTheDefaults) {
    // Nothing has been written, so the settings file does not exist yet and every value is a
    // default.
    TZumoFileSystem4 fs(Path());
    EXPECT_EQ(fs.MaxCount(), 100);
    // CacheMinTime is kept in days: multiplied by 86400 seconds a day, it gives 10 seconds.
    EXPECT_NEAR(fs.CacheMinTime() * 86400, 10.0, 1e-9);
    EXPECT_DOUBLE_EQ(fs.DirCacheTime(), 7.0);
    EXPECT_EQ(fs.UploadRange().ExcludeZumoVersions, "LINUX GENERIC");
    EXPECT_EQ(fs.DownloadRange().SplitCount, 3);
    EXPECT_EQ(fs.UploadRange().SplitCount, 1);
    EXPECT_EQ(fs.DownloadRange().MinSize, 1024000);
    EXPECT_EQ(fs.Proxy().Port, 8080);
    EXPECT_FALSE(fs.Proxy().Enabled);
    EXPECT_TRUE(fs.UseStreamCache());
    EXPECT_EQ(fs.UseStreamCacheMaxSize(), 209715200);
    EXPECT_TRUE(fs.MargeUpload());
    EXPECT_FALSE(fs.MargeDownload());
    EXPECT_TRUE(fs.DownloadMoveTrash());
    EXPECT_FALSE(fs.Enabled());
    // UserAgent() and DefaultHost() are program-wide values, set when a TZumoFileSystem4 loads its
    // file.
    EXPECT_EQ(UserAgent(), "Kelvosoft Zumoviewer 4");
    EXPECT_EQ(DefaultHost(), "127.0.0.1:47810");
    // IncEventTag() returns the tag after raising it: 2, then 3.
    EXPECT_EQ(fs.IncEventTag(), 2);
    EXPECT_EQ(fs.IncEventTag(), 3);
    EXPECT_FALSE(fs.SignOut());
    EXPECT_TRUE(fs.CacheDirectory().endsWith("/Zumoviewer4Temp"));
}

TEST_F(Settings, ProxyWithoutHostLoadsDisabled) {
    // Enabled=1 with no Host loads as disabled, though the port is still read. With a Host, the
    // proxy stays enabled.
    Write("[Proxy]\nEnabled=1\nPort=3128\n");
    TZumoFileSystem4 fs(Path());
    EXPECT_FALSE(fs.Proxy().Enabled);
    EXPECT_EQ(fs.Proxy().Port, 3128);
    Write("[Proxy]\nEnabled=1\nHost=proxy.lan\n");
    TZumoFileSystem4 fs2(Path());
    EXPECT_TRUE(fs2.Proxy().Enabled);
}

TEST_F(Settings, SaveAndLoadRoundTripEveryKey) {
    // Keys the client does not manage, here ExtOptions' Keep and the View section, must survive a
    // save.
    Write("[ExtOptions]\nKeep=1\n[View]\nOther=kept\n");
    {
        // The block ends fs after SaveProperty, so the second object sees only what reached the
        // file.
        TZumoFileSystem4 fs(Path());
        THostData proxy{"proxy.lan", "me", "secret", 3128, true};
        fs.SetProxy(proxy);
        fs.SetMaxCount(250);
        fs.SetShowHidden(true);
        fs.SetFullSSL(true);
        fs.SetUseStreamCache(false);
        fs.SetUseStreamCacheMaxSize(12345);
        fs.SetDirCacheTime(3.5);
        // This is 20 seconds written in days, the unit CacheMinTime uses.
        fs.SetCacheMinTime(20.0 / 86400);
        fs.SetFileCacheTime(1.25);
        fs.SetDownloadRange({2048000, 4, "A;B"});
        fs.SetUploadRange({4096000, 2, ""});
        fs.SetMargeDownload(true);
        fs.SetDownloadMoveTrash(false);
        fs.ExtOptions().WriteBool("SigninStartup", true);
        fs.SetDirectAccessEnabled(true);
        // An entry's fields are comma-separated with the caption last. Quotes let a caption hold a
        // comma, as Items(1) reads back "a,b".
        fs.DirectAccessList().AddFromString("d1,s1,host1,3333,-1,Home");
        fs.DirectAccessList().AddFromString("d2,s2,host2,4444,0,\"a,b\"");
        ASSERT_TRUE(fs.SaveProperty());
    }
    TZumoFileSystem4 fs(Path());
    EXPECT_EQ(fs.Proxy().Host, "proxy.lan");
    EXPECT_EQ(fs.Proxy().User, "me");
    EXPECT_EQ(fs.Proxy().Pass, "secret");
    EXPECT_EQ(fs.Proxy().Port, 3128);
    EXPECT_TRUE(fs.Proxy().Enabled);
    EXPECT_EQ(fs.MaxCount(), 250);
    EXPECT_TRUE(fs.ShowHidden());
    EXPECT_TRUE(fs.FullSSL());
    EXPECT_FALSE(fs.UseStreamCache());
    EXPECT_EQ(fs.UseStreamCacheMaxSize(), 12345);
    EXPECT_DOUBLE_EQ(fs.DirCacheTime(), 3.5);
    EXPECT_DOUBLE_EQ(fs.CacheMinTime(), 20.0 / 86400);
    EXPECT_DOUBLE_EQ(fs.FileCacheTime(), 1.25);
    EXPECT_EQ(fs.DownloadRange().MinSize, 2048000);
    EXPECT_EQ(fs.DownloadRange().SplitCount, 4);
    EXPECT_EQ(fs.DownloadRange().ExcludeZumoVersions, "A;B");
    EXPECT_EQ(fs.UploadRange().SplitCount, 2);
    EXPECT_EQ(fs.UploadRange().ExcludeZumoVersions, "");
    EXPECT_TRUE(fs.MargeDownload());
    EXPECT_FALSE(fs.DownloadMoveTrash());
    EXPECT_TRUE(fs.ExtOptions().ReadBool("SigninStartup", false));
    EXPECT_TRUE(fs.ExtOptions().ReadBool("Keep", false));
    EXPECT_TRUE(fs.DirectAccessEnabled());
    ASSERT_EQ(fs.DirectAccessList().Count(), 2);
    EXPECT_EQ(fs.DirectAccessList().Items(1)->Caption(), "a,b");

    const TIniFile ini(Path());
    EXPECT_EQ(ini.ReadString("View", "Other", ""), "kept");
    EXPECT_EQ(ini.ReadString("Network", "ShowHidden", ""), "1");
    // Booleans are stored as "1" in Network but as "-1" through ExtOptions' WriteBool.
    EXPECT_EQ(ini.ReadString("ExtOptions", "SigninStartup", ""), "-1");
    EXPECT_EQ(ini.ReadString("DownloadRange", "Enabled", ""), "0"); // signed out
    // DefaultHost is read from the file, but a save never writes it.
    EXPECT_FALSE(ini.ValueExists("Network", "DefaultHost"));
}

TEST_F(Settings, DirectAccessSectionHoldsExactlyTheCurrentEntries) {
    // Entry 1's fifth field, "maybe", cannot be read. Key 3 is absent, so key 5 lies after the
    // gap.
    Write("[DirectAccess]\nEnabled=0\n0=a,b,c,1,-1,x\n1=bad,entry,h,1,maybe,y\n2=d,e,f,2,0,z\n"
          "5=stale,s,h,1,0,w\n");
    {
        TZumoFileSystem4 fs(Path());
        // The unreadable line is skipped, the line after it still loads; key 5 is beyond the gap.
        ASSERT_EQ(fs.DirectAccessList().Count(), 2);
        EXPECT_EQ(fs.DirectAccessList().Items(1)->DeviceId(), "d");
        // Erasing the first entry leaves only d,e,f. The save rewrites the section as Enabled plus
        // that entry under key 0, and the stale key 5 is gone.
        fs.DirectAccessList().erase(fs.DirectAccessList().begin());
        ASSERT_TRUE(fs.SaveProperty());
    }
    const TIniFile ini(Path());
    EXPECT_EQ(ini.ReadSection("DirectAccess"), (QStringList{"Enabled", "0"}));
    EXPECT_EQ(ini.ReadString("DirectAccess", "0", ""), "d,e,f,2,0,z");
}

TEST_F(Settings, ProgramWideValuesComeFromTheFile) {
    Write("[Network]\nDefaultHost=example.test:1234\nUserAgent=Agent X\nCAFile=/tmp/ca.pem\n");
    TZumoFileSystem4 fs(Path());
    EXPECT_EQ(DefaultHost(), "example.test:1234");
    EXPECT_EQ(UserAgent(), "Agent X");
    EXPECT_EQ(ExtraCAFile(), "/tmp/ca.pem");
    EXPECT_EQ(fs.GetApiUrl(nullptr, false), "http://example.test:1234/svc/api/");
    // An empty file sets DefaultHost back to its default, so loading replaces the program-wide
    // values rather than keeping the last ones.
    Write("");
    TZumoFileSystem4 reset(Path());
    EXPECT_EQ(DefaultHost(), "127.0.0.1:47810");
}

TEST_F(Settings, CacheFolderChoice) {
    const QString chosen = dir.filePath("cachehere");
    QDir().mkpath(chosen);
    // With CacheFolderType=2, an existing SelectCacheFolder is used with Zumoviewer4Temp appended.
    // A folder that does not exist is not used.
    Write(QString("[Network]\nCacheFolderType=2\nSelectCacheFolder=%1\n").arg(chosen).toUtf8());
    EXPECT_EQ(TZumoFileSystem4(Path()).ApplicationDirectory(), chosen + "/Zumoviewer4Temp");
    Write("[Network]\nCacheFolderType=2\nSelectCacheFolder=/does/not/exist\n");
    EXPECT_NE(TZumoFileSystem4(Path()).ApplicationDirectory(), "/does/not/exist/Zumoviewer4Temp");
}

} // namespace
