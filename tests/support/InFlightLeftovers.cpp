#include "InFlightLeftovers.h"

#include "LocalFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace zumotest {

namespace {
const QString kDocsAside = QStringLiteral(".Docs.20261201_101010101.temp.old");
const QString kOrphan = QStringLiteral(".20261201_101010102.temp");
const QString kFileAside = QStringLiteral(".a.txt.20261201_101010103.temp.old");
const QString kForeignAside = QStringLiteral(".b.txt.20261201_101010104.temp.old");
const QString kUnfinishedAside = QStringLiteral(".E.20261201_101010105.temp.old");
} // namespace

InFlightLeftovers::InFlightLeftovers(const QString& ARecordFolder, const QString& ARoot)
    : FRecords(ARecordFolder), FRoot(ARoot) {
    const QString dest = Dest();
    EXPECT_TRUE(QDir().mkpath(FRecords));
    // An old folder set aside, and the temporary file of its successor, which never came.
    EXPECT_TRUE(WriteLocal(dest + u'/' + kDocsAside + "/old.txt", "old docs"));
    EXPECT_TRUE(WriteLocal(dest + u'/' + kOrphan, "half a download"));
    Record("1-1.rec", dest, "Docs", kOrphan, kDocsAside, false);
    // An old file set aside after the new one was complete and in its place.
    EXPECT_TRUE(WriteLocal(dest + u'/' + kFileAside, "old a"));
    EXPECT_TRUE(WriteLocal(dest + "/a.txt", "new a"));
    Record("1-2.rec", dest, "a.txt", QString(), kFileAside, true);
    // A record whose folder is reached through a link: nothing it names is touched.
    EXPECT_TRUE(WriteLocal(dest + u'/' + kForeignAside, "not through a link"));
    EXPECT_TRUE(QFile::link(dest, FRoot + "/link"));
    Record("1-3.rec", FRoot + "/link", "b.txt", QString(), kForeignAside, false);
    // A record naming entries that are not the program's own hidden names.
    EXPECT_TRUE(WriteLocal(dest + "/c.txt.keep", "keep"));
    EXPECT_TRUE(WriteLocal(dest + "/notes.txt", "notes"));
    EXPECT_TRUE(WriteLocal(FRoot + "/outside.txt", "outside"));
    Record("1-4.rec", dest, "c.txt", "notes.txt", "c.txt.keep", true);
    Record("1-5.rec", dest, "..", "../outside.txt", "../outside.txt", true);
    // An old folder whose place an unfinished new folder took: both stay.
    EXPECT_TRUE(WriteLocal(dest + u'/' + kUnfinishedAside + "/old.txt", "old e"));
    EXPECT_TRUE(WriteLocal(dest + "/E/part.txt", "part"));
    Record("1-6.rec", dest, "E", QString(), kUnfinishedAside, false);
}

void InFlightLeftovers::Record(const QString& AFile, const QString& AFolder, const QString& AName,
                               const QString& ATemp, const QString& AAside, bool APlaced) const {
    const QByteArray text = "folder=" + AFolder.toUtf8() + "\nname=" + AName.toUtf8() +
                            "\ntemp=" + ATemp.toUtf8() + "\naside=" + AAside.toUtf8() +
                            "\nplaced=" + (APlaced ? "1" : "0") + "\n";
    EXPECT_TRUE(WriteLocal(FRecords + u'/' + AFile, text));
}

void InFlightLeftovers::ExpectRepaired() const {
    const QString dest = Dest();
    QStringList expected{kForeignAside,
                         kUnfinishedAside + u'/',
                         kUnfinishedAside + "/old.txt",
                         "Docs/",
                         "Docs/old.txt",
                         "E/",
                         "E/part.txt",
                         "a.txt",
                         "c.txt.keep",
                         "notes.txt"};
    expected.sort();
    EXPECT_EQ(LocalTree(dest), expected);
    EXPECT_EQ(ReadLocal(dest + "/Docs/old.txt"), "old docs");
    EXPECT_EQ(ReadLocal(dest + "/a.txt"), "new a");
    EXPECT_EQ(ReadLocal(FRoot + "/outside.txt"), "outside");
    // Only the record of what could not be settled stays.
    EXPECT_EQ(QDir(FRecords).entryList(QDir::Files | QDir::Hidden), QStringList({"1-6.rec"}));
}

} // namespace zumotest
