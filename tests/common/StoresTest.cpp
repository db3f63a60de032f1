// Typed name=value lists and the per-user registry file.
#include "common/IniFile.h"
#include "common/RegistryDef.h"
#include "common/StringListDef.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(StringListDef, TypedReadsFallBackToTheirDefault) {
    // Any number other than zero reads as true, and "TRUE" matches in any case. "yes" is not a
    // boolean, so each default comes back unchanged.
    TStringListDef list{"t=-1",   "f=0",  "two=2",     "caps=TRUE", "word=yes",
                        "empty=", "n=12", "Dup=first", "dup=second"};
    EXPECT_TRUE(list.ReadBool("t", false));
    EXPECT_FALSE(list.ReadBool("f", true));
    EXPECT_TRUE(list.ReadBool("two", false));
    EXPECT_TRUE(list.ReadBool("caps", false));
    EXPECT_TRUE(list.ReadBool("word", true));
    EXPECT_FALSE(list.ReadBool("word", false));
    // An empty value is no integer, so the default comes back. As a string, however, it reads as
    // empty, not as the default.
    EXPECT_EQ(list.ReadInteger("empty", 7), 7);
    EXPECT_EQ(list.ReadInteger("n", 7), 12);
    EXPECT_EQ(list.ReadInteger("missing", 7), 7);
    EXPECT_EQ(list.ReadString("empty", "def"), "");
    EXPECT_EQ(list.ReadString("missing", "def"), "def");
    // Names match without case, and of two entries differing only in case the first one is read.
    EXPECT_EQ(list.ReadString("DUP", ""), "first");
}

TEST(StringListDef, WritesKeepTheirFormAndEmptyRemoves) {
    // WriteBool stores true as -1 and false as 0.
    TStringListDef list;
    list.WriteBool("b", true);
    list.WriteInteger("i", -5);
    list.WriteString("s", "text");
    EXPECT_EQ(list, (QStringList{"b=-1", "i=-5", "s=text"}));
    // Writing a name already present in another case replaces that line in place and takes the new
    // spelling.
    list.WriteBool("B", false);
    EXPECT_EQ(list.at(0), "B=0");
    // Writing an empty string removes the entry instead of leaving "s=".
    list.WriteString("s", "");
    EXPECT_FALSE(list.KeyExists("s"));
    EXPECT_FALSE(list.NameExists("s"));
    list.WriteDateTime("d", 45000.5);
    EXPECT_DOUBLE_EQ(list.ReadDateTime("d", 0), 45000.5);
    // The text "0" left by WriteBool does not read as a date-time, so the default 3 comes back.
    EXPECT_EQ(list.ReadDateTime("b", 3), 3);
    EXPECT_EQ(list.StringsFromIndexDef(0, "x"), "B=0");
    // An index before the start or past the end gives the default text.
    EXPECT_EQ(list.StringsFromIndexDef(-1, "x"), "x");
    EXPECT_EQ(list.StringsFromIndexDef(list.size(), "x"), "x");
}

TEST(RegistryDef, ReadsOnlyValuesOfTheRequiredType) {
    QTemporaryDir dir;
    const QString file = dir.filePath("registry.ini");
    {
        TIniFile ini(file);
        ini.WriteString("Software\\Zumodock\\zdfs", "valtoken", "abc123");
        ini.WriteString("Software\\Zumodock\\zdfs", "number", "dword:0000007b");
        ini.WriteString("Software\\Zumodock\\zdfs", "quoted", "\"q v\"");
    }
    TRegistryDef reg(file);
    // A key absent from the file does not open, and until a key is open every read gives its
    // default.
    EXPECT_FALSE(reg.OpenKey("Software\\Other", false));
    EXPECT_EQ(reg.ReadString("valtoken", "def"), "def");
    ASSERT_TRUE(reg.OpenKey("Software\\Zumodock\\zdfs", false));
    EXPECT_EQ(reg.ReadString("valtoken", "def"), "abc123");
    EXPECT_EQ(reg.ReadString("quoted", "def"), "q v");
    // A value in the dword:hex form is no string, but it reads as an integer: 7b is 123. Any
    // nonzero integer reads as true, and a plain string is no integer.
    EXPECT_EQ(reg.ReadString("number", "def"), "def");
    EXPECT_EQ(reg.ReadInteger("number", 0), 123);
    EXPECT_TRUE(reg.ReadBool("number", false));
    EXPECT_EQ(reg.ReadInteger("valtoken", 9), 9);
    EXPECT_EQ(reg.ReadString("missing", "def"), "def");
    // A float written here reads back as a float but not as a string.
    reg.WriteFloat("f", 2.25);
    EXPECT_EQ(reg.ReadFloat("f", 0), 2.25);
    EXPECT_EQ(reg.ReadString("f", "def"), "def");
}

TEST(RegistryDef, MissingFileGivesDefaults) {
    QTemporaryDir dir;
    // A missing file acts as an empty registry: no key opens and every read gives its default.
    TRegistryDef reg(dir.filePath("none.ini"));
    EXPECT_FALSE(reg.OpenKey("Software\\Zumodock\\zdfs", false));
    EXPECT_EQ(reg.ReadString("valtoken", "d"), "d");
}

} // namespace
