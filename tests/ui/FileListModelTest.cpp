// The file list's virtual table: what each kind of item shows in each column, rows that have no
// item yet, and the column titles.
#include "ui/FileListModel.h"
#include "TestSupport.h"
#include "common/DateTime.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Builds an item with only its type and name set; size and times keep their defaults.
std::unique_ptr<TZumoItem> Item(TZumoItemType AType, const char* AName) {
    auto item = std::make_unique<TZumoItem>();
    item->ItemType = AType;
    item->ItemName = QString::fromUtf8(AName);
    return item;
}

// Collects the display text of every column of one row, with an empty string where a cell has no
// data.
QStringList Row(const TFileListModel& AModel, int ARow) {
    QStringList texts;
    for (int column = 0; column < AModel.columnCount(); ++column)
        texts << AModel.data(AModel.index(ARow, column)).toString();
    return texts;
}

TEST(FileListModelTest, EachKindOfItemShowsItsColumns) {
    const TDateTime modified = QDateTimeToDateTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5)));
    const TDateTime created = QDateTimeToDateTime(QDateTime(QDate(2002, 3, 4), QTime(5, 6)));
    // The bias is one twenty-fourth of a day, added to every time before it is formatted.
    const double bias = 1.0 / 24;
    const QString longForm = QStringLiteral("yyyy/mm/dd hh:nn");

    TZumoItemList items;
    items.Add(Item(piDevice, "Dock"));
    auto service = Item(piService, "Storage");
    // The service column shows used over total space. Here 3072000000 - 1024000000 = 2048000000,
    // shown as "2 GB" against "3 GB" for the total.
    service->TotalSpace = 3072000000;
    service->FreeSpace = 1024000000;
    items.Add(std::move(service));
    auto folder = Item(piDirectory, "Photos");
    folder->MTime = modified;
    folder->CTime = created;
    items.Add(std::move(folder));
    auto file = Item(piFile, "report.pdf");
    // A size of 2048 is shown as "2 KB".
    file->Size = 2048;
    file->MTime = modified;
    file->CTime = created;
    items.Add(std::move(file));
    items.Add(Item(piNone, "odd"));

    TFileListModel model(items);
    model.SetTimeZoneBias(bias);
    // With the row count equal to the number of items, every row has its item, so the model counts
    // as complete.
    model.SetRowCount(items.Count());
    EXPECT_TRUE(model.IsComplete());

    EXPECT_EQ(Row(model, 0), QStringList({"Dock", "<DEVICE>", "", ""}));
    EXPECT_EQ(Row(model, 1), QStringList({"Storage", "2 GB/3 GB", "", ""}));
    // Times are shown with the window's time-zone bias added.
    const QString mtime = FormatDateTime(longForm, modified + bias);
    const QString ctime = FormatDateTime(longForm, created + bias);
    EXPECT_EQ(Row(model, 2), QStringList({"Photos", "<DIR>", mtime, ctime}));
    EXPECT_EQ(Row(model, 3), QStringList({"report.pdf", "2 KB", mtime, ctime}));
    EXPECT_EQ(Row(model, 4), QStringList({"odd", "<NONE>", "", ""}));

    // The Size column is right-aligned and centred vertically.
    EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
}

TEST(FileListModelTest, RowsWithoutItemsStayEmptyUntilTheirPageArrives) {
    TZumoItemList items;
    items.Add(Item(piFile, "a.txt"));
    TFileListModel model(items);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Three rows over one item: the insertion is announced with a single rowsInserted, and rows 1
    // and 2 show empty text and have no item.
    model.SetRowCount(3);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_FALSE(model.IsComplete());
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(Row(model, 2), QStringList({"", "", "", ""}));
    EXPECT_EQ(model.ItemAt(2), nullptr);

    items.Add(Item(piFile, "b.txt"));
    items.Add(Item(piFile, "c.txt"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Once the missing items exist, RowsChanged(1, 2) sends one dataChanged for the whole range
    // and the model becomes complete.
    model.RowsChanged(1, 2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(model.IsComplete());
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), QStringLiteral("c.txt"));

    // A row count of 0 empties the model.
    model.SetRowCount(0);
    EXPECT_EQ(model.rowCount(), 0);
}

// Rows for a listing's pages as they arrive: the first page's and the last's at once, those of
// the pages between soon after, together.
TEST(FileListModelTest, ArrivedPagesGetTheirRowsAndTheLastAtOnce) {
    TZumoItemList items;
    TFileListModel model(items);
    const auto page = [&](int ACount) {
        for (int i = 0; i < ACount; ++i)
            items.Add(Item(piFile, "f.txt"));
    };
    // ExpectListing followed by SetExpectedCount(40) prepares the model for a listing of 40. The
    // first page of 10 gets its rows at once.
    model.ExpectListing();
    model.SetExpectedCount(40);
    page(10);
    model.ShowArrivedRows();
    EXPECT_EQ(model.rowCount(), 10);
    // The second and third pages arrive one after the other. Their rows appear later and together,
    // so the count is polled until it reaches 30.
    for (int i = 0; i < 2; ++i) {
        page(10);
        model.ShowArrivedRows();
    }
    ASSERT_TRUE(zumotest::waitFor([&] { return model.rowCount() == 30; }));
    EXPECT_FALSE(model.IsComplete());
    // The page that brings the count to 40 gets its rows at once and completes the model.
    page(10);
    model.ShowArrivedRows();
    EXPECT_EQ(model.rowCount(), 40);
    EXPECT_TRUE(model.IsComplete());

    // The next listing's first page, right after the last one's rows, comes at once too.
    items.clear();
    model.SetRowCount(0);
    model.ExpectListing();
    model.SetExpectedCount(100);
    page(5);
    model.ShowArrivedRows();
    EXPECT_EQ(model.rowCount(), 5);
}

TEST(FileListModelTest, ColumnTitlesCanBeReplaced) {
    TZumoItemList items;
    TFileListModel model(items);
    QStringList titles;
    for (int i = 0; i < model.columnCount(); ++i)
        titles << model.headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({"Name", "Size", "Modify Time", "Create Time"}));
    EXPECT_TRUE(model.setHeaderData(2, Qt::Horizontal, QStringLiteral("Changed")));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Changed"));
    // There are four columns, 0 to 3, so setting a title for column 4 is refused.
    EXPECT_FALSE(model.setHeaderData(4, Qt::Horizontal, QStringLiteral("x")));
}

} // namespace
