// The data folder and the database files are private to the user whatever the umask and
// whatever modes they had before.
#include "ServerTestSupport.h"

#include <QFileInfo>
#include <sys/stat.h>

namespace servertest {
namespace {

class FileModeTest : public KeptDataTest {
protected:
    static mode_t modeOf(const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
    static void expectPrivate() {
        EXPECT_EQ(modeOf(dataDir()), 0700u);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const std::string path = databasePath() + suffix;
            ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(path))) << path;
            EXPECT_EQ(modeOf(path), 0600u) << path;
        }
    }
};

TEST_F(FileModeTest, DataFolderAndDatabaseArePrivate) {
    const mode_t umask = ::umask(022);
    // As a fresh data folder made by the suite, then after an older build left wide modes.
    expectPrivate();
    server().stop();
    ::chmod(dataDir().c_str(), 0755);
    for (const char* suffix : {"", "-wal", "-shm"})
        ::chmod((databasePath() + suffix).c_str(), 0644);
    restart();
    expectPrivate();
    ::umask(umask);
}

TEST_F(FileModeTest, NewDatabaseInAnExistingOpenFolder) {
    const mode_t umask = ::umask(022);
    server().stop();
    for (const char* suffix : {"", "-wal", "-shm"})
        ::unlink((databasePath() + suffix).c_str());
    ::chmod(dataDir().c_str(), 0755);
    restart();
    expectPrivate();
    ::umask(umask);
}

} // namespace
} // namespace servertest
