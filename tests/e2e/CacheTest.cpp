// Entry names, reading and writing entries, expiry, clearing and the item cache folders.
#include "ReadDirSupport.h"
#include "client/Md5Id.h"
#include "client/ZumoCache.h"
#include "common/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace zumotest {
namespace {

// The hash used in CreateHashForms is the MD5 of "dev1\svc1\" followed by this id.
TZumoItem Folder(const QString& id) {
    TZumoItem item;
    item.ItemType = piDirectory;
    item.DeviceId = "dev1";
    item.ServiceId = "svc1";
    item.ItemId = id;
    return item;
}

TEST(CacheNames, CreateHashForms) {
    const TZumoItem folder = Folder("42");
    const QString hash = MD5String("dev1\\svc1\\42", false);
    ASSERT_EQ(hash.size(), 32);
    struct Case {
        const TZumoItem* item;
        int offset;
        bool hidden;
        QString expected;
    };
    // A null item gives "root" whatever the offset and hidden flag. An offset of -1 adds no
    // suffix. A zero or positive offset is appended as upper-case hex with at least two digits, so
    // 10 gives "0A", 31 gives "1F" and 256 gives "100". Hidden appends "h" last.
    const Case cases[] = {
        {nullptr, -1, false, "root"},        {nullptr, 7, true, "root"},
        {&folder, -1, false, hash},          {&folder, 0, false, hash + "00"},
        {&folder, 10, true, hash + "0Ah"},   {&folder, 31, false, hash + "1F"},
        {&folder, 256, false, hash + "100"}, {&folder, -1, true, hash + "h"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CreateHash(c.item, c.offset, c.hidden), c.expected)
            << c.offset << " " << c.hidden;
}

TEST(CacheNames, Md5OfTextInBothForms) {
    // These are the standard MD5 digests of "abc" and of the empty text; the second argument makes
    // no difference for ASCII.
    EXPECT_EQ(MD5String("abc", false), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(MD5String("abc", true), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(MD5String("", false), "d41d8cd98f00b204e9800998ecf8427e");
    // Names beyond ASCII hash their UTF-8 bytes in both forms.
    EXPECT_EQ(MD5String("é", false), MD5String("é", true));
    EXPECT_NE(MD5String("é", false), MD5String("e", false));
}

TEST(CacheNames, SafePathComponents) {
    for (const char* name : {"a", "name.txt", "..x", "a b", "ü"})
        EXPECT_TRUE(IsSafePathComponent(QString::fromUtf8(name))) << name;
    // Rejected here are: empty names, "." and "..", names with a slash, newline or NUL, 256 'x'
    // characters, and 128 'é' characters. Each of the last two comes to 256 bytes in UTF-8.
    for (const QString& name :
         {QString(), QString("."), QString(".."), QString("a/b"), QString("/"), QString("a\nb"),
          QString(QChar(0)), QString(256, 'x'), QString(128, QChar(0xE9))})
        EXPECT_FALSE(IsSafePathComponent(name)) << name.toStdString();
}

class Cache : public ReadDirTest {
protected:
    // The entry's path is built the way these tests expect WriteCache to place it: the cache
    // directory plus the CreateHash name.
    QString Entry(TZumoFileSystem4& fs, const TZumoItem* item, int offset, bool hidden) {
        return fs.CacheDirectory() + "/" + CreateHash(item, offset, hidden);
    }
};

TEST_F(Cache, EntriesAreUtf16WithoutMarkAndExpire) {
    auto fs = SignedInClient();
    const TZumoItem folder = Folder("7");
    ASSERT_TRUE(fs->WriteCache(&folder, "{\"é\":1}", 0, false));
    const QString path = Entry(*fs, &folder, 0, false);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each character is stored as two bytes, low byte first, with no byte order mark. 'é' becomes
    // E9 00, so seven characters make 14 bytes.
    EXPECT_EQ(file.readAll(), QByteArray("{\0\"\0\xE9\0\"\0:\0"
                                         "1\0}\0",
                                         14));
    file.close();
    // The 0x0077 mask covers the group and other permission bits; none may be set.
    EXPECT_EQ(int(QFileInfo(path).permissions() & 0x0077), 0);

    QString text;
    TDateTime stamp = 0;
    ASSERT_TRUE(fs->ReadCache(&folder, text, stamp, 0, false));
    EXPECT_EQ(text, "{\"é\":1}");
    // TDateTime counts days, so 60.0 / 86400 allows one minute.
    EXPECT_NEAR(stamp, Now(), 60.0 / 86400);
    EXPECT_FALSE(fs->ReadCache(&folder, text, stamp, 0, true)); // hidden files: another entry
    EXPECT_FALSE(fs->ReadCache(&folder, text, stamp, 1, false));

    // Eight days old: expired under the default seven days, kept on disk, valid under ten.
    const TDateTime old = Now() - 8;
    SetFile_TimeStamp(path, old, old);
    text.clear();
    stamp = 0;
    // An expired read returns false but still reports the file's time in stamp.
    EXPECT_FALSE(fs->ReadCache(&folder, text, stamp, 0, false));
    EXPECT_NEAR(stamp, old, 1.0 / 86400);
    EXPECT_TRUE(QFileInfo::exists(path));
    // The limit is in days, so ten days accept the eight-day-old entry again.
    fs->SetDirCacheTime(10);
    EXPECT_TRUE(fs->ReadCache(&folder, text, stamp, 0, false));
    EXPECT_EQ(text, "{\"é\":1}");
}

// An entry read while another thread writes it is the old one or the new one, whole: never
// empty or cut (an empty listing would be taken for a fresh, complete one).
TEST_F(Cache, AnEntryReadWhileItIsWrittenIsWhole) {
    auto fs = SignedInClient();
    const TZumoItem folder = Folder("8");
    // These texts take 400 000 and 600 000 bytes on disk, so the writes overlap the reads often.
    const QString first(200000, u'a');
    const QString second(300000, u'b');
    ASSERT_TRUE(fs->WriteCache(&folder, first, 0, false));
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            EXPECT_TRUE(fs->WriteCache(&folder, i % 2 ? first : second, 0, false));
            ++writes;
        }
    });
    int reads = 0, bad = 0;
    // Reads go on until the writer has finished 200 writes. Each read must succeed and return one
    // of the two texts whole.
    while (writes < 200) {
        QString text;
        TDateTime stamp = 0;
        ASSERT_TRUE(fs->ReadCache(&folder, text, stamp, 0, false));
        bad += text != first && text != second;
        ++reads;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
    // No temporary file is left beside the entries.
    EXPECT_TRUE(QDir(fs->CacheDirectory()).entryList({".*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(Cache, ClearCacheRemovesAFoldersPagesOrAFilesCacheFolder) {
    auto fs = SignedInClient();
    const TZumoItem folder = Folder("9");
    const TZumoItem other = Folder("10");
    TZumoItem file = Folder("11");
    file.ItemType = piFile;
    // Four entries for the folder: pages 0 and 1, each in plain and hidden form.
    for (const int page : {0, 1})
        for (const bool hidden : {false, true})
            ASSERT_TRUE(fs->WriteCache(&folder, "x", page, hidden));
    ASSERT_TRUE(fs->WriteCache(&other, "x", 0, false));
    ASSERT_TRUE(fs->WriteCache(nullptr, "x", -1, false));
    ASSERT_TRUE(ForcePrivateDirectory(fs->ItemCacheDirectory(&file)));
    ASSERT_TRUE(String_SaveToFile(fs->ItemCacheDirectory(&file) + "/copy.txt", "x", false));
    EXPECT_EQ(int(QFileInfo(fs->ItemCacheDirectory(&file)).permissions() & 0x0077), 0);

    // Clearing a folder removes every page and hidden form of that folder. It leaves other
    // folders' entries, the root entry and any file's cache folder.
    fs->ClearCache(&folder);
    for (const int page : {0, 1})
        for (const bool hidden : {false, true})
            EXPECT_FALSE(QFileInfo::exists(Entry(*fs, &folder, page, hidden)));
    EXPECT_TRUE(QFileInfo::exists(Entry(*fs, &other, 0, false)));
    EXPECT_TRUE(QFileInfo::exists(Entry(*fs, nullptr, -1, false)));
    EXPECT_TRUE(QFileInfo::exists(fs->ItemCacheDirectory(&file)));

    // For a file, ClearCache removes its whole item cache folder.
    fs->ClearCache(&file);
    EXPECT_FALSE(QFileInfo::exists(fs->ItemCacheDirectory(&file)));
    EXPECT_TRUE(QFileInfo::exists(Entry(*fs, &other, 0, false)));
}

TEST_F(Cache, EraseOldAndFileCache) {
    auto fs = SignedInClient();
    const TZumoItem fresh = Folder("20");
    const TZumoItem stale = Folder("21");
    TZumoItem file = Folder("22");
    file.ItemType = piFile;
    TZumoItem oldFile = Folder("23");
    oldFile.ItemType = piFile;
    ASSERT_TRUE(fs->WriteCache(&fresh, "x", 0, false));
    ASSERT_TRUE(fs->WriteCache(&stale, "x", 0, false));
    ASSERT_TRUE(fs->WriteCache(nullptr, "x", -1, false));
    ASSERT_TRUE(ForcePrivateDirectory(fs->ItemCacheDirectory(&file)));
    ASSERT_TRUE(ForcePrivateDirectory(fs->ItemCacheDirectory(&oldFile)));
    ASSERT_TRUE(String_SaveToFile(fs->ItemCacheDirectory(&oldFile) + "/copy", "x", false));
    const TDateTime old = Now() - 8;
    SetFile_TimeStamp(Entry(*fs, &stale, 0, false), old, old);
    // The old folder's own time is set back, while the file inside it stays fresh; the folder is
    // still erased as old.
    SetFile_TimeStamp(fs->ItemCacheDirectory(&oldFile), old, old);

    // Entries and item cache folders older than the default limit go; the fresh ones stay.
    fs->EraseOldCache();
    EXPECT_TRUE(QFileInfo::exists(Entry(*fs, &fresh, 0, false)));
    EXPECT_FALSE(QFileInfo::exists(Entry(*fs, &stale, 0, false)));
    EXPECT_TRUE(QFileInfo::exists(fs->ItemCacheDirectory(&file)));
    EXPECT_FALSE(QFileInfo::exists(fs->ItemCacheDirectory(&oldFile)));

    // EraseFileCache removes item cache folders but keeps listing entries, the root entry
    // included.
    fs->EraseFileCache();
    EXPECT_FALSE(QFileInfo::exists(fs->ItemCacheDirectory(&file)));
    EXPECT_TRUE(QFileInfo::exists(Entry(*fs, &fresh, 0, false)));
    EXPECT_TRUE(QFileInfo::exists(Entry(*fs, nullptr, -1, false)));
}

TEST_F(Cache, NothingWhileSignedOut) {
    auto fs = NewClient();
    // Signed out, the cache folder is the base folder that every user's cache lives in.
    const TZumoItem folder = Folder("30");
    ASSERT_TRUE(ForcePrivateDirectory(fs->CacheDirectory()));
    ASSERT_TRUE(fs->WriteCache(&folder, "x", 0, false)); // writing does not check
    const QString path = Entry(*fs, &folder, 0, false);
    // Thirty days old is within the 100-day limit set below, so the failed read is due to being
    // signed out, not to expiry.
    SetFile_TimeStamp(path, Now() - 30, Now() - 30);
    QString text;
    TDateTime stamp = 0;
    fs->SetDirCacheTime(100);
    EXPECT_FALSE(fs->ReadCache(&folder, text, stamp, 0, false));
    fs->ClearCache(&folder);
    // With a one-day limit the entry is old, yet EraseOldCache still leaves it while signed out.
    fs->SetDirCacheTime(1);
    fs->EraseOldCache();
    EXPECT_TRUE(QFileInfo::exists(path));
}

} // namespace
} // namespace zumotest
