/*
 * Builds the demo account at startup. The demo user is created or updated on every run. When the
 * user is new or has no devices, the code creates two docks and two services on the first dock,
 * then fills those services with folders, short texts, pseudo-random binaries and drawn pictures.
 * DemoBuilder works on one service id and, for each item, writes the store record first, then the
 * body file at the blob store's path, then the real size. An optional huge folder is added at most
 * once, to the first service of the first listed device.
 */
#include "server/Demo.h"

#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zumoserver {

namespace {

// Ages are given in days and subtracted from now, so an age of 2 days places the times 172,800,000
// ms in the past.
constexpr int64_t kDayMs = 24LL * 3600 * 1000;
constexpr int kManyFiles = 2500;
constexpr int kHugeFolderItems = 100000;

// Returns true only when every byte was written. The loop handles short writes, and a write that
// returns zero or fails ends it early. O_TRUNC lets a body that already exists be overwritten.
bool writeFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return done == bytes.size();
}

// Bytes that look random but are the same on every machine (stable checksums in tests).
std::string pseudoRandomBytes(size_t size, uint64_t seed) {
    std::string bytes(size, '\0');
    // The +1 gives seed 0 a nonzero starting state. That matters because the shift-and-xor steps
    // below map zero to zero, which would give all-zero bytes.
    uint64_t x = seed * 0x9E3779B97F4A7C15ULL + 1;
    for (size_t i = 0; i < size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Each state step fills 8 bytes, lowest byte first. The bound trims the last group, so a
        // size of 10 takes two steps and writes 8 bytes, then 2.
        for (size_t k = 0; k < 8 && i + k < size; ++k)
            bytes[i + k] = static_cast<char>(x >> (8 * k));
    }
    return bytes;
}

// Adds items to one service. Each call returns the new item's id, which later calls use as the
// parent of deeper items. The constructor creates the service's body folder before any body is
// written.
class DemoBuilder {
public:
    DemoBuilder(Store& store, BlobStore& blobs, ContentService& content, std::string serviceId)
        : store_(store), blobs_(blobs), content_(content), serviceId_(std::move(serviceId)) {
        blobs_.ensureServiceDir(serviceId_);
    }

    int64_t folder(int64_t parent, const std::string& name, int ageDays) {
        // The same time t is passed for all three timestamps of the new folder.
        const int64_t t = nowMs() - ageDays * kDayMs;
        return store_.createItem(serviceId_, parent, name, true, t, t, t).id;
    }

    int64_t file(int64_t parent, const std::string& name, const std::string& bytes, int ageDays) {
        const int64_t t = nowMs() - ageDays * kDayMs;
        // The record is created first because its id names the body path. updateContent then
        // stores the size and time once the bytes are on disk.
        const Item item = store_.createItem(serviceId_, parent, name, false, t, t, t);
        const std::string path = blobs_.bodyPath(serviceId_, item.id);
        if (!writeFile(path, bytes))
            throw std::runtime_error("cannot write demo file " + path);
        store_.updateContent(serviceId_, item.id, static_cast<int64_t>(bytes.size()), t);
        return item.id;
    }

    void picture(int64_t parent, const std::string& name, int index, int w, int h, int ageDays) {
        // The item starts with an empty body so that its id and path exist. The picture is then
        // drawn into that path, and stat reads the encoded size, which is only known after JPEG or
        // PNG encoding.
        const int64_t id = file(parent, name, std::string(), ageDays);
        const std::string path = blobs_.bodyPath(serviceId_, id);
        if (!drawDemoPicture(index, w, h, path))
            throw std::runtime_error("cannot draw demo picture " + name);
        struct stat info {};
        ::stat(path.c_str(), &info);
        const int64_t t = nowMs() - ageDays * kDayMs;
        store_.updateContent(serviceId_, id, info.st_size, t);
        content_.refreshPictures(serviceId_, id, name);
    }

    // Many small items in one transaction; `withBodies` gives each a short text body.
    void manyFiles(int64_t parent, const std::string& prefix, int count, bool withBodies) {
        // Items are dated from 30 days ago, one second apart (item 1 at base + 1000 ms). Names are
        // zero-padded, as in "Item 000042.txt", so time order and name order both follow the
        // number.
        const int64_t base = nowMs() - 30 * kDayMs;
        std::vector<Store::NewFile> files;
        files.reserve(static_cast<size_t>(count));
        for (int i = 1; i <= count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%s %06d.txt", prefix.c_str(), i);
            const int64_t size = withBodies ? static_cast<int64_t>(body(i).size()) : 0;
            files.push_back({name, size, base + i * 1000});
        }
        // The returned ids are matched to the list by position, with ids[i - 1] for item i. Sizes
        // were recorded before the bodies exist, using body(i) to measure each one.
        const std::vector<int64_t> ids = store_.insertFiles(serviceId_, parent, files);
        if (withBodies)
            for (int i = 1; i <= count; ++i)
                writeFile(blobs_.bodyPath(serviceId_, ids[static_cast<size_t>(i - 1)]), body(i));
    }

private:
    // For example, item 7 gives "This is item number 7.\n", which is 23 bytes and is the size
    // recorded for it.
    static std::string body(int i) { return "This is item number " + std::to_string(i) + ".\n"; }

    Store& store_;
    BlobStore& blobs_;
    ContentService& content_;
    std::string serviceId_;
};

// The 2,500 in this text matches kManyFiles.
const std::string kReadme =
    "Welcome to the Zumo local service.\n\n"
    "This demo account holds folders, pictures with previews, a few larger files,\n"
    "a hidden file, and a folder of 2,500 items to try paging with.\n";

// The names cover semicolons, quotes, accented letters, an apostrophe, spaces and a leading dot,
// along with a folder nesting four levels deep.
void fillMainDisk(DemoBuilder& b) {
    b.file(0, "Readme.txt", kReadme, 2);
    b.file(0, ".hidden-settings", "theme=dark\nsync=on\n", 40);

    const int64_t documents = b.folder(0, "Documents", 300);
    b.file(documents, "Notes; draft \"v2\".txt", "Draft notes; second version.\n", 12);
    b.file(documents, "Café déjà vu.txt", "Un café, s'il vous plaît.\n", 20);
    b.file(documents, "It's a file with spaces.txt", "Spaces and an apostrophe.\n", 25);
    const int64_t projects = b.folder(documents, "Projects", 200);
    const int64_t year = b.folder(projects, "2024", 150);
    const int64_t reports = b.folder(year, "Reports", 100);
    b.file(reports, "Quarterly report.txt", "Q1: fine. Q2: better. Q3: best.\n", 90);
    b.file(reports, "Summary.txt", "All is well.\n", 60);

    const int64_t pictures = b.folder(0, "Pictures", 250);
    b.picture(pictures, "Sunset.jpg", 0, 1600, 1000, 30);
    b.picture(pictures, "Ocean waves.png", 1, 960, 640, 45);
    b.picture(pictures, "Circles.jpg", 2, 1200, 900, 10);
    const int64_t holidays = b.folder(pictures, "Holidays 2023", 200);
    b.picture(holidays, "Mountains.jpg", 3, 1600, 900, 180);
    b.picture(holidays, "Beach day.jpg", 4, 1400, 900, 170);

    const int64_t media = b.folder(0, "Media", 120);
    // 2 << 20 is 2,097,152 bytes. Each file has its own seed, so the three binaries differ in
    // content as well as size.
    b.file(media, "Sample 2 MB.bin", pseudoRandomBytes(2 << 20, 2), 50);
    b.file(media, "Sample 5 MB.bin", pseudoRandomBytes(5 << 20, 5), 51);
    b.file(media, "Sample 8 MB.bin", pseudoRandomBytes(8 << 20, 8), 52);

    const int64_t many = b.folder(0, "Many files", 30);
    b.manyFiles(many, "Item", kManyFiles, true);
}

void fillUsbBackup(DemoBuilder& b) {
    const int64_t backup = b.folder(0, "Backup 2024", 80);
    b.file(backup, "Archive part 1.bin", pseudoRandomBytes(3 << 20, 31), 80);
    b.file(backup, "Notes.txt", "Backed up everything that matters.\n", 79);
    const int64_t photos = b.folder(0, "Photos", 70);
    b.picture(photos, "Evening.jpg", 0, 1024, 768, 70);
}

} // namespace

void createDemoData(Store& store, BlobStore& blobs, ContentService& content,
                    const ServerOptions& options) {
    // This lookup must come before upsertUser, which creates the user, or the user would always
    // appear to exist.
    const bool existed = store.findUserByEmail(options.demoEmail).has_value();
    // The password is set on every start so that the printed credentials always work.
    const int64_t userId = store.upsertUser(options.demoEmail, options.demoPassword, "Demo User");
    auto devices = store.listDevices(userId);
    // An existing user that still has devices keeps its data. devices is listed again afterwards
    // so that the huge-folder step sees the new docks.
    if (!existed || devices.empty()) {
        const std::string home =
            store.createDevice(userId, "Home Dock", "ZumoDock 4.2.1 LINUX GENERIC", "dock");
        // 64 << 30 is computed in int64_t because it would overflow int.
        const std::string mainDisk =
            store.createService(home, "Main Disk", "disk", false, int64_t(64) << 30);
        const std::string usb =
            store.createService(home, "USB Backup", "usb", true, int64_t(16) << 30);
        store.createDevice(userId, "Travel Dock", "ZumoDock 4.0.3", "dock");
        DemoBuilder main(store, blobs, content, mainDisk);
        fillMainDisk(main);
        DemoBuilder backup(store, blobs, content, usb);
        fillUsbBackup(backup);
        devices = store.listDevices(userId);
    }
    // The huge folder is only made when the option asks for it and there is a service to hold it.
    if (!options.demoLarge || devices.empty() || devices.front().services.empty())
        return;
    const std::string mainDisk = devices.front().services.front().id;
    // Looking up the folder by name at the top level makes this step run once across restarts.
    if (store.findChild(mainDisk, 0, "Huge folder"))
        return;
    DemoBuilder main(store, blobs, content, mainDisk);
    // The 100,000 entries are written in one transaction without bodies, so each is recorded with
    // size 0.
    main.manyFiles(main.folder(0, "Huge folder", 5), "Entry", kHugeFolderItems, false);
}

} // namespace zumoserver
