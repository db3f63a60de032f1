// Sorting a large folder listing by name in logical order, as the file list does after the last
// page arrives. Prints the median of several runs in milliseconds.
#include "client/ZumoItemList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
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

double TimeSort(const TZumoItemList& source, TZumoSortType type, bool logical) {
    std::vector<double> runs;
    for (int r = 0; r < 5; ++r) {
        TZumoItemList list(source);
        QElapsedTimer timer;
        timer.start();
        SortZumoItemList(list, type, logical);
        runs.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const TZumoItemList listing = MakeListing(count);
    std::printf("items: %d\n", count);
    std::printf("name, logical:     %8.1f ms\n", TimeSort(listing, psName, true));
    std::printf("name, locale:      %8.1f ms\n", TimeSort(listing, psName, false));
    std::printf("type, logical:     %8.1f ms\n", TimeSort(listing, psType, true));
    std::printf("size desc:         %8.1f ms\n", TimeSort(listing, psSizeDesc, true));
    return 0;
}
