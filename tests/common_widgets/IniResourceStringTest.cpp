// Message texts by section and key: built-in English defaults and the language file.
#include "LanguageFileFixture.h"
#include "common/widgets/IniResource.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>

namespace {

using IniResourceString_ = LanguageFileTest;

// The fifty-eight texts of the original table, two of the command progress, eight of the name
// checks, the last step of a transfer, a paused transfer and its automatic retry, the wrong PIN,
// the offline device, the two of the bandwidth limit, the eleven of the notice of an ended batch
// of transfers and the one telling that no keyring runs.
TEST(IniResourceDefaults, OneTextForEachOfItsPairs) {
    QSet<QString> pairs;
    for (const TIniResourceDefault& d : IniResourceDefaults()) {
        EXPECT_FALSE(QString::fromUtf16(d.Text).isEmpty())
            << QString::fromUtf16(d.Key).toStdString();
        pairs.insert(QString::fromUtf16(d.Section).toLower() + u'/' +
                     QString::fromUtf16(d.Key).toLower());
    }
    EXPECT_EQ(pairs.size(), 87);
    EXPECT_EQ(IniResourceDefaults().size(), 87u);
}

TEST_F(IniResourceString_, WithoutAFileGivesTheBuiltInTexts) {
    // The fixture's file is never written: there is no language file.
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"Dialogs", "DownloadExists",
         "Download original is transferring.\nDo you want to continue to exclude?"},
        {"Dialogs", "DllNotFound",
         "Required libraries can not be found. \nDo you want to open the support site?"},
        {"dialogs", "downloadoverwritetrash", "Move &Trash"},
        {"Common", "SecUnit", "sec"},
        {"ExplorerForm", "StreamListViewTempFolder", "<Temp folder>"},
        {"StreamState", "TransferError", "No Monitor"},
        {"DirectAccessListForm", "DeleteQuery",
         "Are you sure you want to delete the selected item?"},
        {"Dialogs", "NoSuchKey", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IniResourceString(c.section, c.key), QString::fromUtf8(c.expected)) << c.key;
    EXPECT_EQ(IniResourceString("Dialogs", "DownloadExists").split(u'\n').size(), 2);
    EXPECT_EQ(IniResourceFormat("StreamState", "Work", {42}), "42 %");
    EXPECT_EQ(IniResourceFormat("StatusBar", "ItemSelCount", {3, 120}), "3/120 Items");
    EXPECT_EQ(IniResourceFormat("Dialogs", "DownloadOverwrite", {"photo.jpg"}),
              "Are you sure you want to overwrite the item?\n\"photo.jpg\"");
    EXPECT_EQ(IniResourceString(QString(), "Any", "Key", "one\\ntwo\\nthree"), "one\ntwo\nthree");
}

TEST_F(IniResourceString_, TheLanguageFileReplacesTextsKeyByKey) {
    WriteLanguageFile("; translated\n"
                      "[Dialogs]\n"
                      "Delete=Wirklich l\xc3\xb6schen?\\nDas kann man nicht r\xc3\xbc"
                      "ckg\xc3\xa4ngig machen.\n"
                      "DeleteFailed=\n"
                      "[statusbar]\n"
                      "itemcount=%d Elemente\n"
                      "Rename=%1:s <- %0:s\n");
    EXPECT_EQ(IniResourceString("Dialogs", "Delete"),
              QString::fromUtf8("Wirklich l\xc3\xb6schen?\nDas kann man nicht "
                                "r\xc3\xbc"
                                "ckg\xc3\xa4ngig machen."));
    // Present but empty: the message becomes empty.
    EXPECT_EQ(IniResourceString("Dialogs", "DeleteFailed"), "");
    // Missing key or section: the default.
    EXPECT_EQ(IniResourceString("Dialogs", "RenameFailed"), "Failed to change the name.");
    EXPECT_EQ(IniResourceString("StreamState", "Wait"), "Wait");
    // Sections and keys match without regard to letter case.
    EXPECT_EQ(IniResourceFormat("StatusBar", "ItemCount", {7}), "7 Elemente");
    EXPECT_EQ(IniResourceFormat("StatusBar", "Rename", {"a", "b"}), "b <- a");
}

TEST_F(IniResourceString_, AFileNamedByTheCallerIsUsedInsteadOfTheDefault) {
    WriteLanguageFile("[Common]\nSecUnit=Sek.\n");
    const QString other = QFileInfo(Path()).path() + "/other.lng";
    WriteFile(other, "[Common]\nSecUnit=s\n");
    EXPECT_EQ(IniResourceString(QString(), "Common", "SecUnit", "sec"), "Sek.");
    EXPECT_EQ(IniResourceString(other, "Common", "SecUnit", "sec"), "s");
    EXPECT_EQ(IniResourceString(other + ".missing", "Common", "SecUnit", "sec"), "sec");
}

TEST_F(IniResourceString_, FollowsTheFileWhenItChangesOrGoes) {
    WriteLanguageFile("[Common]\nSecUnit=Sek.\n");
    EXPECT_EQ(IniResourceString("Common", "SecUnit"), "Sek.");
    WriteLanguageFile("[Common]\nSecUnit=Sekunden\n");
    EXPECT_EQ(IniResourceString("Common", "SecUnit"), "Sekunden");
    ASSERT_TRUE(QFile::remove(Path()));
    EXPECT_EQ(IniResourceString("Common", "SecUnit"), "sec");
}

TEST(LanguageFileName, IsTheExecutablesNameWithLngUnlessSetOtherwise) {
    SetDefaultLanguageFileName(QString());
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    EXPECT_EQ(DefaultLanguageFileName(), exe.path() + "/common_widgets_tests.lng");
    SetDefaultLanguageFileName("/tmp/elsewhere/zumoviewer.lng");
    EXPECT_EQ(DefaultLanguageFileName(), "/tmp/elsewhere/zumoviewer.lng");
    SetDefaultLanguageFileName(QString());
    EXPECT_EQ(DefaultLanguageFileName(), exe.path() + "/common_widgets_tests.lng");
}

} // namespace
