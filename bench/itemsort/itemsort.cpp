// Sorting a large folder listing, as the file list does after the last page arrives, against the
// least any name sort must do: make the collation key of every name and sort the bare keys. The
// name sort and that reference run alternately in the same process; prints the medians of several
// runs in milliseconds and their ratio.
//
//   bench_itemsort [COUNT] [RUNS]   (defaults: 100000, 7)
#include "client/ZumoItemList.h"
#include "common/TextUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

namespace {

TZumoItemList MakeListing(int count) {
    static const char* stems[] = {"IMG_",    "Document ",     "report-", "Holiday photo ",
                                  "track",   "Invoice 2024-", "scan",    "notes_v",
                                  "Résumé ", "data"};
    static const char* exts[] = {".jpg", ".pdf", ".txt", ".png", ".mp3", ".docx", ""};
    std::mt19937 rng(42);
    TZumoItemList list;
    list.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<TZumoItem>();
        const bool dir = rng() % 10 == 0;
        item->ItemType = dir ? piDirectory : piFile;
        item->ItemName = QString::fromUtf8(stems[rng() % 10]) + QString::number(rng() % 100000) +
                         (dir ? QString() : QString::fromUtf8(exts[rng() % 7]));
        item->ItemId = QString::number(i);
        item->Size = rng() % 100000000;
        list.Add(std::move(item));
    }
    return list;
}

double Median(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// One timed run of AWork on a fresh copy of the listing (the copy is not timed).
double TimeOnce(const TZumoItemList& source, const std::function<void(TZumoItemList&)>& AWork) {
    TZumoItemList list(source);
    QElapsedTimer timer;
    timer.start();
    AWork(list);
    return double(timer.nsecsElapsed()) / 1e6;
}

// The reference: one key per name, logical order, and a sort of the keys alone.
void SortBareKeys(TZumoItemList& AList) {
    std::vector<QCollatorSortKey> keys;
    keys.reserve(AList.size());
    for (const auto& item : AList)
        keys.push_back(LogicalSortKey(item->ItemName));
    std::sort(keys.begin(), keys.end(), [](const QCollatorSortKey& a, const QCollatorSortKey& b) {
        return a.compare(b) < 0;
    });
}

double TimeSort(const TZumoItemList& source, TZumoSortType type, bool logical, int runs) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r)
        times.push_back(
            TimeOnce(source, [&](TZumoItemList& list) { SortZumoItemList(list, type, logical); }));
    return Median(times);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 7);
    const TZumoItemList listing = MakeListing(count);
    std::printf("items: %d, %d runs each\n", count, runs);
    // Alternating, so that both see the same load of the machine.
    std::vector<double> bare, name;
    for (int r = 0; r < runs; ++r) {
        bare.push_back(TimeOnce(listing, SortBareKeys));
        name.push_back(
            TimeOnce(listing, [](TZumoItemList& list) { SortZumoItemList(list, psName, true); }));
    }
    const double bareMs = Median(bare);
    const double nameMs = Median(name);
    std::printf("bare keys, logical: %8.1f ms\n", bareMs);
    std::printf("name, logical:      %8.1f ms  (%.2f x the bare keys)\n", nameMs, nameMs / bareMs);
    std::printf("name, locale:       %8.1f ms\n", TimeSort(listing, psName, false, runs));
    std::printf("type, logical:      %8.1f ms\n", TimeSort(listing, psType, true, runs));
    std::printf("size desc:          %8.1f ms\n", TimeSort(listing, psSizeDesc, true, runs));
    return 0;
}
