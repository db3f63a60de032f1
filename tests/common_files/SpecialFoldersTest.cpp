// The user's standard folders.
#include "common/SpecialFolders.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testfiles;

namespace {

// Points the config folder somewhere private for one test.
class PrivateConfig : public ::testing::Test {
protected:
    // Keeps both the old value and whether it was set, because restoring an empty value is not the
    // same as unsetting; "cfg" itself is not created here.
    void SetUp() override {
        FOld = qgetenv("XDG_CONFIG_HOME");
        FHadOld = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        FConfig = FDir.filePath("cfg");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(FConfig));
    }
    void TearDown() override {
        if (FHadOld)
            qputenv("XDG_CONFIG_HOME", FOld);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    QTemporaryDir FDir;
    QString FConfig;
    QByteArray FOld;
    bool FHadOld = false;
};

// Asking without creation returns the path but makes nothing, not even the config folder. Asking
// with creation makes every missing level with mode 0700, and a further call on the existing
// folder returns the same path.
TEST_F(PrivateConfig, UserAppFolderIsCreatedPrivateOnlyWhenAsked) {
    const QString expected = FConfig + "/Zumoviewer4/sub";
    EXPECT_EQ(GetSpecialFolder(sfAppData), FConfig);
    EXPECT_EQ(GetFolder_UserApp("Zumoviewer4/sub", false), expected);
    EXPECT_FALSE(QFileInfo::exists(FConfig));
    EXPECT_EQ(GetFolder_UserApp("Zumoviewer4/sub", true), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    for (const QString& folder : {FConfig, FConfig + "/Zumoviewer4", expected})
        EXPECT_EQ(ModeOf(folder), 0700) << folder.toStdString();
    EXPECT_EQ(GetFolder_UserApp("Zumoviewer4/sub", true), expected); // exists: left as it is
}

TEST(SpecialFolders, FormsOfThePaths) {
    // Only the temp folder ends in "/"; every other folder is expected without a trailing slash
    // unless it is the root itself.
    EXPECT_EQ(GetFolder_Temp(), QDir::tempPath() + "/");
    EXPECT_EQ(GetFolder_Profile(), QDir::homePath());
    EXPECT_EQ(GetSpecialFolder(sfProfile), QDir::homePath());
    for (TSpecialFolderId id : {sfAppData, sfLocalAppData, sfProfile, sfDesktop, sfPersonal,
                                sfMyPictures, sfMyMusic, sfMyVideo, sfDownloads, sfCache}) {
        const QString path = GetSpecialFolder(id);
        EXPECT_TRUE(path == u"/" || !path.endsWith(u'/')) << path.toStdString();
    }
}

} // namespace
