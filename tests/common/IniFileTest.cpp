// The ini reader and writer shared by every settings-like file.
#include "common/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file reads as empty text.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failing ASSERT_TRUE here leaves only this helper, not the test that called it.
void WriteAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Section and key names match in any case, and "12x" is no integer, so the default comes back. The
// Other section, which the object never writes, survives the save with its order.
TEST(IniFile, MatchesWithoutCaseAndKeepsWhatItDoesNotTouch) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    WriteAll(path, "[Other]\nkeep=me\nname=Jos\xc3\xa9\n\n[Network]\nMaxCount=250\nFullSSL=1\n"
                   "Span=0.5\nBad=12x\n");
    {
        // The writes reach the file by the time ini is destroyed at the end of this block, which
        // is what back then reads.
        TIniFile ini(path);
        EXPECT_TRUE(ini.LoadOk());
        EXPECT_EQ(ini.ReadInteger("network", "maxcount", 100), 250);
        EXPECT_TRUE(ini.ReadBool("NETWORK", "fullssl", false));
        EXPECT_EQ(ini.ReadInteger("Network", "Bad", 100), 100);
        EXPECT_DOUBLE_EQ(ini.ReadFloat("Network", "Span", 0), 0.5);
        EXPECT_EQ(ini.ReadString("Other", "name", ""), QString::fromUtf8("Jos\xc3\xa9"));
        EXPECT_EQ(ini.ReadSection("Other"), (QStringList{"keep", "name"}));
        EXPECT_EQ(ini.ReadSectionValues("other"),
                  (QStringList{"keep=me", QString::fromUtf8("name=Jos\xc3\xa9")}));
        ini.WriteInteger("Network", "MaxCount", 500);
        ini.WriteBool("Proxy", "Enabled", true);
        ini.WriteFloat("Network", "TrustCache", 10.0 / 86400);
        ini.DeleteKey("Network", "Bad");
    }
    TIniFile back(path);
    EXPECT_EQ(back.ReadString("Other", "keep", ""), "me");
    EXPECT_EQ(back.ReadInteger("Network", "MaxCount", 0), 500);
    EXPECT_EQ(back.ReadString("Proxy", "Enabled", ""), "1");
    EXPECT_DOUBLE_EQ(back.ReadFloat("Network", "TrustCache", 0), 10.0 / 86400);
    EXPECT_FALSE(back.ValueExists("Network", "Bad"));
    // A section that did not exist before is appended after the existing ones.
    EXPECT_EQ(back.ReadSections(), (QStringList{"Other", "Network", "Proxy"}));
    // Settings may hold secrets: the file is the user's alone.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0);
}

TEST(IniFile, EraseSectionAndMissingFile) {
    // A path inside a folder that does not exist still loads, as an empty file with LoadOk true.
    // UpdateFile then manages to write it there.
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/new.ini");
    {
        TIniFile ini(path);
        EXPECT_TRUE(ini.LoadOk());
        EXPECT_FALSE(ini.SectionExists("DirectAccess"));
        ini.WriteString("DirectAccess", "0", "a");
        ini.WriteString("DirectAccess", "1", "b");
        ini.WriteString("Keep", "x", "y");
        EXPECT_TRUE(ini.UpdateFile());
        // EraseSection matches the name without case. The removal reaches the file when ini is
        // destroyed, after the earlier UpdateFile had written the section.
        ini.EraseSection("directaccess");
        EXPECT_FALSE(ini.SectionExists("DirectAccess"));
    }
    const QByteArray text = ReadAll(path);
    EXPECT_FALSE(text.contains("DirectAccess"));
    EXPECT_TRUE(text.contains("[Keep]"));
}

TEST(IniFile, UnwritableFolderFailsUpdate) {
    QTemporaryDir dir;
    WriteAll(dir.filePath("file"), "x");
    // No folder can be made where a plain file already stands, so UpdateFile reports false.
    TIniFile ini(dir.filePath("file/inside.ini")); // a file stands where the folder should be
    ini.WriteString("a", "b", "c");
    EXPECT_FALSE(ini.UpdateFile());
}

} // namespace
