// Owning item lists: copies, searches and the eleven sort orders.
#include "client/ZumoItemList.h"
#include "client/ZumoPagedKeys.h"
#include "client/ZumoSortKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

std::unique_ptr<TZumoItem> Make(TZumoItemType type, const QString& name, qint64 size = 0,
                                TDateTime mtime = 0, TDateTime ctime = 0) {
    auto item = std::make_unique<TZumoItem>();
    item->ItemType = type;
    item->ItemName = name;
    item->ItemId = name;
    item->Size = size;
    item->MTime = mtime;
    item->CTime = ctime;
    return item;
}

QStringList Names(const TZumoItemList& list) {
    QStringList names;
    for (const auto& item : list)
        names << item->ItemName;
    return names;
}

TZumoItemList Mixed() {
    TZumoItemList list;
    list.Add(Make(piFile, "d.txt", 5, 3, 1));
    list.Add(Make(piDirectory, "b", 0, 1, 2));
    list.Add(Make(piFile, "c.jpg", 1, 2, 3));
    list.Add(Make(piDirectory, "a", 0, 2, 1));
    return list;
}

TEST(SortZumoItemList, EveryOrderKeepsDirectoriesFirst) {
    struct Case {
        TZumoSortType type;
        QStringList expected;
    };
    const Case cases[] = {
        {psName, {"a", "b", "c.jpg", "d.txt"}},
        {psNameDesc, {"b", "a", "d.txt", "c.jpg"}},
        {psDate, {"b", "a", "c.jpg", "d.txt"}},
        {psDateDesc, {"a", "b", "d.txt", "c.jpg"}},
        {psType, {"a", "b", "c.jpg", "d.txt"}},
        {psTypeDesc, {"a", "b", "d.txt", "c.jpg"}},
        {psSize, {"a", "b", "c.jpg", "d.txt"}},
        {psSizeDesc, {"a", "b", "d.txt", "c.jpg"}},
        {psCreateDate, {"a", "b", "d.txt", "c.jpg"}},
        {psCreateDateDesc, {"b", "a", "c.jpg", "d.txt"}},
    };
    for (const auto& c : cases) {
        TZumoItemList list = Mixed();
        SortZumoItemList(list, c.type, true);
        EXPECT_EQ(Names(list), c.expected) << int(c.type);
    }
    TZumoItemList list = Mixed();
    SortZumoItemList(list, psNone, true);
    EXPECT_EQ(Names(list), (QStringList{"d.txt", "b", "c.jpg", "a"}));
}

TEST(SortZumoItemList, TieBreaksStayAscendingByName) {
    TZumoItemList list;
    list.Add(Make(piFile, "y", 1, 5));
    list.Add(Make(piFile, "x", 1, 5));
    SortZumoItemList(list, psDateDesc, true);
    EXPECT_EQ(Names(list), (QStringList{"x", "y"}));
    // Dates equal to the millisecond count as equal.
    list.Items(0)->MTime = 5 + 0.0001 / 86400;
    SortZumoItemList(list, psDate, true);
    EXPECT_EQ(Names(list), (QStringList{"x", "y"}));
}

TEST(SortZumoItemList, SizeOrderSortsFoldersByName) {
    TZumoItemList list;
    list.Add(Make(piDirectory, "z"));
    list.Add(Make(piFile, "f5", 5));
    list.Add(Make(piFile, "f1", 1));
    list.Add(Make(piDirectory, "a"));
    SortZumoItemList(list, psSize, true);
    EXPECT_EQ(Names(list), (QStringList{"a", "z", "f1", "f5"}));
}

TEST(SortZumoItemList, LogicalFlagDecidesDigitRuns) {
    TZumoItemList list;
    list.Add(Make(piFile, "file10"));
    list.Add(Make(piFile, "File2"));
    SortZumoItemList(list, psName, true);
    EXPECT_EQ(Names(list), (QStringList{"File2", "file10"}));
    SortZumoItemList(list, psName, false);
    EXPECT_EQ(Names(list), (QStringList{"file10", "File2"}));
    EXPECT_LT(CompText("file2", "file10", true), 0);
    EXPECT_GT(CompText("file2", "file10", false), 0);
}

TEST(SortZumoItemList, MixedKindsAndNullsDoNotBreakTheSort) {
    TZumoItemList list;
    for (int i = 0; i < 200; ++i) {
        list.Add(Make(TZumoItemType(i % 4), QString("n%1").arg(i * 7919 % 211), i % 13));
        if (i % 50 == 0)
            list.AddCopy(nullptr);
    }
    SortZumoItemList(list, psName, true);
    EXPECT_EQ(list.Count(), 204);
    EXPECT_EQ(list.Items(203), nullptr);
}

// Large enough to be sorted in two halves and merged: the order and the stability of ties (names
// equal but for case) must be those of one sort.
TEST(SortZumoItemList, LargeListsKeepOrderAndTies) {
    TZumoItemList list;
    const int count = 30000;
    for (int i = 0; i < count; ++i) {
        const QString stem = QString(i % 3 ? "f%1" : "F%1").arg(i * 7919 % 1201);
        auto item = Make(i % 10 ? piFile : piDirectory, stem + (i % 2 ? ".jpg" : ".txt"), i % 17);
        item->ItemId = QString::number(i);
        list.Add(std::move(item));
    }
    for (const TZumoSortType type : {psName, psSizeDesc}) {
        SortZumoItemList(list, type, true);
        ASSERT_EQ(list.Count(), count);
        for (int i = 1; i < count; ++i) {
            const TZumoItem& a = *list.Items(i - 1);
            const TZumoItem& b = *list.Items(i);
            ASSERT_LE(int(a.ItemType == piFile), int(b.ItemType == piFile)) << i;
            if (a.ItemType != b.ItemType)
                continue;
            if (type == psSizeDesc && a.ItemType == piFile && a.Size != b.Size) {
                ASSERT_GT(a.Size, b.Size) << i;
                continue;
            }
            const int order = CompText(a.ItemName, b.ItemName, true);
            ASSERT_LE(order, 0) << i << " " << a.ItemName.toStdString() << " "
                                << b.ItemName.toStdString();
            // Ties keep the order they had before this sort, which for the first sort is the
            // order of the ids.
            if (order == 0 && type == psName) {
                ASSERT_LT(a.ItemId.toInt(), b.ItemId.toInt()) << i;
            }
        }
    }
}

// Pages each in order that arrive in any order (a large folder read by page threads) sort as one
// list: every pair in order, ties in the order they arrived; with names that tie across pages and
// with names that do not, whose pages then only need putting in order.
TEST(SortZumoItemList, PagesEachInOrderArrivingOutOfOrder) {
    const int count = 30000;
    const int pageSize = 1000;
    const std::function<QString(int)> tiesButForCase = [](int i) {
        return QString(i % 3 ? "f%1" : "F%1").arg(i * 7919 % 1201) + (i % 2 ? ".jpg" : ".txt");
    };
    const std::function<QString(int)> apart = [](int i) { return QString("n%1").arg(i); };
    const int pages = count / pageSize;
    // Shuffled (7 is prime to the number of pages, 30), and last to first.
    const std::function<int(int)> shuffled = [&](int k) { return k * 7 % pages; };
    const std::function<int(int)> reversed = [&](int k) { return pages - 1 - k; };
    for (const auto& [name, pageAt] :
         {std::pair{tiesButForCase, shuffled}, std::pair{tiesButForCase, reversed},
          std::pair{apart, shuffled}}) {
        TZumoItemList sorted;
        for (int i = 0; i < count; ++i)
            sorted.Add(Make(i % 10 ? piFile : piDirectory, name(i)));
        SortZumoItemList(sorted, psName, true);
        // The pages of the sorted list in another order; ids in arrival order.
        TZumoItemList arrived;
        for (int k = 0; k < pages; ++k) {
            const int page = pageAt(k);
            for (int i = page * pageSize; i < (page + 1) * pageSize; ++i)
                arrived.Add(std::move(sorted[size_t(i)]));
        }
        ASSERT_EQ(arrived.Count(), count);
        for (int i = 0; i < arrived.Count(); ++i)
            arrived.Items(i)->ItemId = QString::number(i);
        SortZumoItemList(arrived, psName, true);
        for (int i = 1; i < arrived.Count(); ++i) {
            const TZumoItem& a = *arrived.Items(i - 1);
            const TZumoItem& b = *arrived.Items(i);
            ASSERT_LE(int(a.ItemType == piFile), int(b.ItemType == piFile)) << i;
            if (a.ItemType != b.ItemType)
                continue;
            const int order = CompText(a.ItemName, b.ItemName, true);
            ASSERT_LE(order, 0) << i;
            if (order == 0) {
                ASSERT_LT(a.ItemId.toInt(), b.ItemId.toInt()) << i;
            }
        }
    }
}

// A listing as pages bring it, ids in arrival order: names with digit runs, ties but for case,
// folders, extensions and a null now and then.
TZumoItemList Listing(int ACount) {
    TZumoItemList list;
    for (int i = 0; i < ACount; ++i) {
        if (i % 97 == 5)
            list.AddCopy(nullptr);
        const QString stem = QString(i % 3 ? "f%1" : "F%1").arg(i * 7919 % 1201);
        auto item = Make(i % 10 ? piFile : piDirectory, stem + (i % 2 ? ".jpg" : ".txt"), i % 17,
                         i % 5, i % 7);
        item->ItemId = QString::number(i);
        list.Add(std::move(item));
    }
    return list;
}

QStringList Ids(const TZumoItemList& list) {
    QStringList ids;
    for (const auto& item : list)
        ids << (item ? item->ItemId : QStringLiteral("null"));
    return ids;
}

// Keys made ahead, page by page as a listing arrives, give the order of a sort that makes its own
// keys; keys that no longer serve their item, or of another kind, are left aside.
TEST(SortZumoItemList, KeysMadeAheadGiveTheSameOrder) {
    using TChange = std::function<void(TZumoItemList&)>;
    const TChange none = [](TZumoItemList&) {};
    const TChange renamed = [](TZumoItemList& list) {
        for (int i = 0; i < list.Count(); i += 13)
            if (list.Items(i))
                list.Items(i)->ItemName = "a" + list.Items(i)->ItemName;
    };
    const TChange removed = [](TZumoItemList& list) { list.Delete(2); };
    struct Case {
        const char* what;
        TZumoSortType type;
        bool keysLogical;
        int pageSize; // 0: no keys for the second page
        int count;
        TChange change;
    };
    const Case cases[] = {
        {"by name", psName, true, 100, 1000, none},
        {"by type, descending", psTypeDesc, true, 100, 1000, none},
        {"by size", psSizeDesc, true, 100, 1000, none},
        {"by date", psDate, true, 100, 1000, none},
        {"one page keyed in halves", psName, true, 30000, 30000, none},
        {"names changed after keying", psName, true, 100, 1000, renamed},
        {"an item taken out after keying", psName, true, 100, 1000, removed},
        {"keys of the locale order", psName, false, 100, 1000, none},
        {"a page without keys", psType, true, 0, 1000, none},
    };
    for (const Case& c : cases) {
        TZumoItemList plain = Listing(c.count);
        TZumoItemList source = Listing(c.count);
        TZumoItemList keyed;
        TZumoSortKeys keys;
        const TZumoSortKeyKind kind{c.keysLogical, c.type == psType || c.type == psTypeDesc};
        keys.Restart(kind, 0);
        const int pageSize = c.pageSize ? c.pageSize : 100;
        for (int from = 0, page = 0; from < source.Count(); from += pageSize, ++page) {
            TZumoItemList items;
            for (int i = from; i < std::min(from + pageSize, source.Count()); ++i)
                items.Add(std::move(source[size_t(i)]));
            TZumoSortKeys pageKeys(items, kind);
            keyed.TakeList(items);
            keys.Append(c.pageSize == 0 && page == 1 ? nullptr : &pageKeys);
        }
        // The keys made ahead are found for the items they were made for.
        EXPECT_NE(keys.Find(0, keyed.Items(0)), nullptr) << c.what;
        EXPECT_EQ(keys.Find(1, keyed.Items(0)), nullptr) << c.what;
        c.change(plain);
        c.change(keyed);
        SortZumoItemList(plain, c.type, true);
        SortZumoItemList(keyed, c.type, true, &keys);
        EXPECT_EQ(Ids(keyed), Ids(plain)) << c.what;
    }
}

// A listing that comes in order with its keys made ahead is left as it is; one that is not quite
// in order, or holds items of another kind, or whose keys no longer serve an item, gets the order
// of a sort that makes its own keys.
TEST(SortZumoItemList, ListingsInOrderWithKeysMadeAhead) {
    using TChange = std::function<void(TZumoItemList&)>;
    const TChange none = [](TZumoItemList&) {};
    const TChange lastTwoSwapped = [](TZumoItemList& list) {
        std::swap(list[list.size() - 1], list[list.size() - 2]);
    };
    // Taken as equal to all by the folder rule, an item of another kind keeps the items on either
    // side of it from being compared with each other.
    const TChange otherKind = [](TZumoItemList& list) {
        const size_t middle = list.size() / 2;
        list[middle - 1]->ItemType = piNone;
        list[middle]->ItemName = "a";
    };
    const TChange renamedLast = [](TZumoItemList& list) {
        list.Items(list.Count() - 1)->ItemName = "a";
    };
    const TChange nullsBetween = [](TZumoItemList& list) {
        list.insert(list.begin() + 300, nullptr);
        list.insert(list.begin() + 7, nullptr);
    };
    struct Case {
        const char* what;
        TZumoSortType type;
        TChange beforeKeys;
        TChange afterKeys;
        bool inOrder; // the sort leaves the list as it is
    };
    const Case cases[] = {
        {"in order by name", psName, none, none, true},
        {"in order by size", psSize, none, none, true},
        {"the last two swapped", psName, lastTwoSwapped, none, false},
        {"an item of another kind", psName, otherKind, none, false},
        {"the last renamed after keying", psName, none, renamedLast, false},
        {"nulls among the items", psName, nullsBetween, none, false},
    };
    for (const Case& c : cases) {
        // Ties but for case, folders first, in the order of a sort (ids in that order).
        TZumoItemList plain = Listing(30000);
        plain.erase(std::remove(plain.begin(), plain.end(), nullptr), plain.end());
        SortZumoItemList(plain, c.type, true);
        for (int i = 0; i < plain.Count(); ++i)
            plain.Items(i)->ItemId = QString::number(i);
        c.beforeKeys(plain);
        TZumoItemList keyed(plain);
        const TZumoSortKeys keys(keyed, *SortKeyKindOf(c.type, true));
        c.afterKeys(plain);
        c.afterKeys(keyed);
        const QStringList before = Ids(keyed);
        SortZumoItemList(plain, c.type, true);
        SortZumoItemList(keyed, c.type, true, &keys);
        EXPECT_EQ(Ids(keyed), Ids(plain)) << c.what;
        if (c.inOrder) {
            EXPECT_EQ(Ids(keyed), before) << c.what;
        }
    }
}

// The keys of a listing's pages made beside the thread that adds them, in the order of the pages
// whichever thread keyed each; a page without items, and the null items, keep their places.
TEST(SortZumoItemList, KeysMadeBesideThePagesGiveTheSameOrder) {
    for (const TZumoSortType type : {psName, psTypeDesc}) {
        const TZumoSortKeyKind kind{true, type == psTypeDesc};
        TZumoItemList plain = Listing(2000);
        TZumoItemList keyed = Listing(2000);
        TZumoPagedKeys paged(kind);
        const size_t pageSizes[] = {700, 0, 1, keyed.size() - 701};
        size_t from = 0;
        for (const size_t size : pageSizes) {
            std::vector<const TZumoItem*> page;
            for (size_t i = from; i < from + size; ++i)
                page.push_back(keyed[i].get());
            paged.AddPage(std::move(page));
            from += size;
        }
        EXPECT_EQ(paged.Count(), keyed.size());
        const TZumoSortKeys keys = paged.Finish();
        ASSERT_EQ(keys.Count(), 2000u);
        size_t keyIndex = 0;
        for (const auto& item : keyed) {
            if (item) {
                ASSERT_NE(keys.Find(keyIndex++, item.get()), nullptr) << item->ItemId.toStdString();
            }
        }
        SortZumoItemList(plain, type, true);
        SortZumoItemList(keyed, type, true, &keys);
        EXPECT_EQ(Ids(keyed), Ids(plain)) << type;
    }
    // Pages not keyed when the keys are dropped unfinished are dropped with them.
    TZumoItemList items = Listing(3000);
    {
        TZumoPagedKeys dropped({true, false});
        for (size_t from = 0; from < items.size(); from += 1000) {
            std::vector<const TZumoItem*> page;
            for (size_t i = from; i < std::min(from + 1000, items.size()); ++i)
                page.push_back(items[i].get());
            dropped.AddPage(std::move(page));
        }
    }
}

TEST(ZumoItemList, CopiesAndSearches) {
    TZumoItemList list;
    list.Add(Make(piFile, "readme"));
    list.Add(Make(piDirectory, "Éclair"));
    list.Add(Make(piFile, "rabbit"));
    list.Add(Make(piFile, ""));
    TZumoItemList copy(list);
    ASSERT_EQ(copy.Count(), 4);
    EXPECT_NE(copy.Items(0), list.Items(0));
    EXPECT_TRUE(SameZumoItem(copy.Items(0), list.Items(0)));

    int index = -1;
    EXPECT_TRUE(list.FindName("README", index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(list.FindName("éclair", index)); // letter case beyond ASCII too
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(list.FindItem(copy.Items(2), index));
    EXPECT_EQ(index, 2);

    index = -1;
    EXPECT_TRUE(list.FindItemFromInitialChar(u'R', index, 0));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(list.FindItemFromInitialChar(u'R', index, 1));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.FindItemFromInitialChar(u'r', index, 0));
    EXPECT_FALSE(list.FindItemFromInitialChar(u'R', index, 9));
    EXPECT_TRUE(list.FindItemFromInitialChar(QChar(0xC9), index, 0));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(list.FindItemFromInitialCharReverse(u'R', index, -1));
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(list.FindItemFromInitialCharReverse(u'R', index, 1));
    EXPECT_EQ(index, 0);
    TZumoItemList empty;
    EXPECT_FALSE(empty.FindItemFromInitialCharReverse(u'R', index, -1));

    list.InsertCopy(1, nullptr);
    EXPECT_EQ(list.Items(1), nullptr);
    list.AddList(copy);
    EXPECT_EQ(list.Count(), 9);
}

} // namespace
