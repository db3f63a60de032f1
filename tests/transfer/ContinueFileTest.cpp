// The transfer-continue file: its sections, keys and the reader's stop rule.
#include "client/Md5Id.h"
#include "common/IniFile.h"
#include "transfer/ZumoTransferContinue.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Device and service ids are fixed, so sections differ only in item id and name.
TZumoItem Item(const QString& id, const QString& name) {
    TZumoItem item;
    item.ItemType = piFile;
    item.DeviceId = "dev";
    item.ServiceId = "svc";
    item.ItemId = id;
    item.ItemName = name;
    return item;
}

TEST(TransferContinueFile, WrittenSectionsReadBackInOrder) {
    QTemporaryDir dir;
    const QString file = dir.filePath("x.transfer");
    // Index 0 goes to section "Transfer0". The last argument is Move, stored as "1" or "0".
    ASSERT_TRUE(WriteTransferContinueEntry(file, 0, Item("1", "a b.txt"), Item("9", "Folder"),
                                           "p-1", true));
    ASSERT_TRUE(
        WriteTransferContinueEntry(file, 1, Item("2", "c"), Item("9", "Folder"), "p 2", false));
    const TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("Transfer0", "ProgressId", ""), "p-1");
    EXPECT_EQ(ini.ReadString("Transfer0", "Move", ""), "1");
    EXPECT_EQ(ini.ReadString("Transfer1", "Move", ""), "0");
    // Items are stored as their DataToString text.
    EXPECT_EQ(ini.ReadString("Transfer0", "SrcItem", ""), Item("1", "a b.txt").DataToString());

    // Entries come back in index order, and names and progress ids containing spaces survive the
    // round trip.
    const auto entries = ReadTransferContinueFile(file);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].SrcItem.ItemName, "a b.txt");
    EXPECT_EQ(entries[0].DestItem.ItemId, "9");
    EXPECT_EQ(entries[0].ProgressId, "p-1");
    EXPECT_TRUE(entries[0].Move);
    EXPECT_EQ(entries[1].ProgressId, "p 2");
    EXPECT_FALSE(entries[1].Move);
}

TEST(TransferContinueFile, ReadingStopsAtAnIncompleteSection) {
    QTemporaryDir dir;
    const QString file = dir.filePath("x.transfer");
    ASSERT_TRUE(WriteTransferContinueEntry(file, 0, Item("1", "a"), Item("9", "F"), "p", false));
    // This section's source item has an empty id, which makes it incomplete.
    ASSERT_TRUE(WriteTransferContinueEntry(file, 1, Item("", "b"), Item("9", "F"), "q", false));
    ASSERT_TRUE(WriteTransferContinueEntry(file, 2, Item("3", "c"), Item("9", "F"), "r", false));
    // Reading stops there, so complete section 2 is dropped and only section 0 is returned.
    EXPECT_EQ(ReadTransferContinueFile(file).size(), 1u);

    const QString first = dir.filePath("y.transfer");
    // An empty ProgressId also makes a section incomplete. Because it is the first section,
    // nothing is read, although section 1 is complete.
    ASSERT_TRUE(WriteTransferContinueEntry(first, 0, Item("1", "a"), Item("9", "F"), "", false));
    ASSERT_TRUE(WriteTransferContinueEntry(first, 1, Item("2", "b"), Item("9", "F"), "q", false));
    EXPECT_TRUE(ReadTransferContinueFile(first).empty());
    // "Move" is false when missing.
    QFile raw(dir.filePath("z.transfer"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    // The section is written by hand without a Move key, to check the default.
    raw.write(QString("[Transfer0]\nSrcItem=%1\nDestItem=%2\nProgressId=x\n")
                  .arg(Item("1", "a").DataToString(), Item("9", "F").DataToString())
                  .toUtf8());
    raw.close();
    const auto entries = ReadTransferContinueFile(raw.fileName());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].Move);
    // A file that does not exist reads as no entries.
    EXPECT_TRUE(ReadTransferContinueFile(dir.filePath("missing.transfer")).empty());
}

} // namespace
