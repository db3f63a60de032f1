// Whole-file text I/O.
#include "TestFiles.h"
#include "common/FileUtils.h"

#include <QDir>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace testfiles;

namespace {

// Each test gets a fresh temporary folder, and Path builds names inside it.
class FileText : public ::testing::Test {
protected:
    QString Path(const QString& AName) const { return FDir.filePath(AName); }
    QTemporaryDir FDir;
};

// Without the Ansi flag the text is written as UTF-16 code units, low byte first, with no
// byte-order mark. "A" becomes 41 00, and the character beyond the basic plane takes a surrogate
// pair, four bytes in all. Loading the bytes back gives the same string.
TEST_F(FileText, WritesUtf16LittleEndianCodeUnitsWithoutBom) {
    const QString text = QStringLiteral("A\u20AC") + QString::fromUcs4(U"\U0001F600");
    ASSERT_TRUE(String_SaveToFile(Path("t"), text, false));
    EXPECT_EQ(ReadBytes(Path("t")), QByteArray::fromHex("41"
                                                        "00"
                                                        "ac20"
                                                        "3dd8"
                                                        "00de"));
    QString back;
    ASSERT_TRUE(String_LoadFromFile(Path("t"), back, false));
    EXPECT_EQ(back, text);
}

// Append on a missing file creates it, later appends extend it, and a plain save truncates it. The
// file ends with mode 0600, readable and writable by the owner only.
TEST_F(FileText, AppendCreatesThenExtendsAndOverwriteTruncates) {
    ASSERT_TRUE(String_SaveToFile(Path("t"), "abc", true)); // missing file: created
    ASSERT_TRUE(String_SaveToFile(Path("t"), "de", true));
    QString back;
    ASSERT_TRUE(String_LoadFromFile(Path("t"), back, false));
    EXPECT_EQ(back, "abcde");
    ASSERT_TRUE(String_SaveToFile(Path("t"), "x", false));
    ASSERT_TRUE(String_LoadFromFile(Path("t"), back, false));
    EXPECT_EQ(back, "x");
    EXPECT_EQ(ModeOf(Path("t")), 0600);
}

// A second descriptor holds an exclusive flock, as a concurrent writer would. Both overwrite and
// append must fail without changing the file, reading still works, and once the lock is released
// the save succeeds.
TEST_F(FileText, ASecondWriterFailsAndLeavesTheContent) {
    ASSERT_TRUE(String_SaveToFile(Path("t"), "first", false));
    const int fd = ::open(QFile::encodeName(Path("t")).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0); // the first writer, still busy
    EXPECT_FALSE(String_SaveToFile(Path("t"), "second", false));
    EXPECT_FALSE(String_SaveToFile(Path("t"), "second", true));
    QString back;
    EXPECT_TRUE(String_LoadFromFile(Path("t"), back, false)); // readers are not kept out
    EXPECT_EQ(back, "first");
    ::close(fd);
    EXPECT_TRUE(String_SaveToFile(Path("t"), "second", false));
}

// With Ansi set, the bytes are decoded as UTF-8; otherwise as UTF-16 little endian. In that mode a
// leading byte-order mark stays in the text as U+FEFF and a trailing odd byte is dropped. The
// output starts as "stale", so each case shows the old value is replaced, not appended to.
TEST_F(FileText, LoadDecodesAsAsked) {
    const struct {
        const char* Name;
        QByteArray Bytes;
        bool Ansi;
        QString Text;
    } cases[] = {
        {"utf8",
         QByteArray("Gr\xC3\xBC\xC3\x9F"
                    "e"),
         true, QStringLiteral("Gr\u00FC\u00DFe")},
        {"bomKept", QByteArray::fromHex("fffe4100"), false, QStringLiteral("\uFEFFA")},
        {"oddByteDropped", QByteArray::fromHex("410042"), false, QStringLiteral("A")},
        {"empty", QByteArray(), false, QString()},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteBytes(Path(c.Name), c.Bytes));
        QString text = "stale";
        EXPECT_TRUE(String_LoadFromFile(Path(c.Name), text, c.Ansi)) << c.Name;
        EXPECT_EQ(text, c.Text) << c.Name;
    }
}

// A failed read clears the output string instead of leaving its old value. Saving to a folder, or
// below folders that do not exist, fails, so missing parent folders are not created.
TEST_F(FileText, UnreadableGivesFalseAndEmptyText) {
    ASSERT_TRUE(QDir().mkdir(Path("folder")));
    for (const QString& name : {QStringLiteral("missing"), QStringLiteral("folder")}) {
        QString text = "stale";
        EXPECT_FALSE(String_LoadFromFile(Path(name), text, false)) << name.toStdString();
        EXPECT_TRUE(text.isEmpty());
    }
    EXPECT_FALSE(String_SaveToFile(Path("folder"), "x", false));
    EXPECT_FALSE(String_SaveToFile(Path("no/such/folder/t"), "x", false));
}

} // namespace
