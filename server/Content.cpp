#include "server/Content.h"

#include "common/UniqueFd.h"

#include "server/Answers.h"
#include "server/FileCopy.h"
#include "server/Pictures.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace zumoserver {

template <class Reader>
ContentTarget ContentService::resolveWith(Reader& reader, const std::vector<std::string>& segments,
                                          const std::string& directServiceId, bool forWrite) {
    if (segments.size() != 4)
        throw ApiError(404, "not_found", "no such content");
    std::string idText = segments[3];
    char pictureKind = 0;
    if (!idText.empty() && (idText[0] == 't' || idText[0] == 'p')) {
        pictureKind = idText[0];
        idText.erase(0, 1);
    }
    const auto id = idText.find_first_not_of("0123456789") == std::string::npos ? parseInt64(idText)
                                                                                : std::nullopt;
    // (Item ids start at 1: -1 names none.)
    const auto found = reader.contentRow(segments[0], segments[1], segments[2], id.value_or(-1));
    if (!found.user)
        throw ApiError(401, "bad_token", "unknown session token");
    if (!directServiceId.empty() && directServiceId != segments[2])
        throw ApiError(404, "not_found", "the service does not match the address");
    const auto& service = found.service;
    if (!service)
        throw ApiError(404, "not_found", "no such device or service");
    ContentTarget target;
    target.serviceId = service->id;
    const auto& item = found.item;
    if (!item || item->parentId < 0 || (pictureKind && !item->hasPictures))
        throw ApiError(404, "not_found", "no such item");
    if (item->isDir)
        throw ApiError(400, "is_folder", "a folder has no content");
    target.itemId = item->id;
    target.name = item->name;
    if (pictureKind) {
        if (forWrite)
            throw ApiError(400, "read_only", "pictures are made by the service");
        target.isPicture = true;
        target.contentType = "image/jpeg";
        target.path = pictureKind == 't' ? blobs_.thumbnailPath(service->id, item->id)
                                         : blobs_.previewPath(service->id, item->id);
    } else {
        target.contentType = "application/octet-stream";
        target.path = blobs_.bodyPath(service->id, item->id);
        if (!forWrite) {
            target.keptBody = found.body;
            target.readAt = found.readAt;
        }
        if (forWrite) // the service's capacity less what its other items take
            target.room = service->capacity - (reader.usedSpace(service->id) - item->size);
    }
    return target;
}

namespace {

// Takes back a whole body placed by a swap with the old one (`oldBody`, now the upload file) or,
// for an item without a body before, linked in beside its upload file, which stays.
bool undoPlacement(const ContentTarget& target, const std::string& oldBody, bool firstBody) {
    if (firstBody)
        return ::unlink(target.path.c_str()) == 0;
    return ::renameat2(AT_FDCWD, oldBody.c_str(), AT_FDCWD, target.path.c_str(), RENAME_EXCHANGE) ==
           0;
}

template <class Find> ContentLookup catching(Find find) {
    ContentLookup result;
    try {
        result.target = find();
    } catch (const ApiError& e) {
        result.error = e;
    } catch (const std::exception&) {
        result.error = ApiError(500, "internal", "internal error");
    }
    return result;
}

} // namespace

ContentLookup ContentService::lookup(const std::vector<std::string>& segments,
                                     const std::string& directServiceId, bool forWrite) {
    return catching([&] { return resolveWith(store_, segments, directServiceId, forWrite); });
}

ContentLookup ContentService::tryLookup(const std::vector<std::string>& segments,
                                        const std::string& directServiceId, bool forWrite) {
    auto quick = store_.tryQuickRead();
    if (!quick)
        return {};
    return catching([&]() -> std::optional<ContentTarget> {
        try {
            return resolveWith(quick, segments, directServiceId, forWrite);
        } catch (const Store::WouldWait&) {
            return std::nullopt;
        }
    });
}

int64_t ContentService::placeBody(const ContentTarget& target, const std::string& tempPath,
                                  int64_t written, int64_t rangeStart, int64_t truncateAt,
                                  std::string& oldBody, bool& firstBody) {
    const ApiError failed(500, "storage", "cannot store the body");
    firstBody = false;
    if (rangeStart < 0) {
        // Swap in one step, so that readers see the old body or the new one, never none.
        // (Swapped rather than renamed over it: ext4 writes out a file renamed over another
        // at once, which made a small PUT four times as slow, and the old body is freed after
        // the answer.) Without a body yet, the new one takes the body's name beside its upload
        // file's, which stays until the size is recorded: the same mark a swap leaves.
        if (::renameat2(AT_FDCWD, tempPath.c_str(), AT_FDCWD, target.path.c_str(),
                        RENAME_EXCHANGE) == 0)
            oldBody = tempPath;
        else if (errno == ENOENT && ::link(tempPath.c_str(), target.path.c_str()) == 0) {
            oldBody = tempPath;
            firstBody = true;
        } else if (::rename(tempPath.c_str(), target.path.c_str()) != 0)
            throw failed;
        return written; // the file was made for this upload and holds what it wrote
    }
    zumo::TUniqueFd piece(::open(tempPath.c_str(), O_RDONLY | O_CLOEXEC));
    zumo::TUniqueFd body(::open(target.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (!piece.IsOpen() || !body.IsOpen())
        throw failed;
    if (!copySpan(piece.Get(), body.Get(), CopySpan{0, rangeStart, written}, size_t(8) << 20,
                  false))
        throw failed;
    if (truncateAt >= 0 && ::ftruncate(body.Get(), truncateAt) != 0)
        throw failed;
    struct stat info {};
    if (::fstat(body.Get(), &info) != 0)
        throw failed;
    return info.st_size;
}

std::string ContentService::finishPut(const ContentTarget& target, const std::string& tempPath,
                                      int64_t written, int64_t rangeStart, int64_t truncateAt,
                                      std::string& oldBody) {
    auto gone = [&] {
        blobs_.removeBodies(target.serviceId, {target.itemId});
        return ApiError(404, "not_found", "the item was removed meanwhile");
    };
    std::optional<Item> item;
    bool placed = false;
    bool markKept = false; // the upload file stays beside a body whose size is not recorded
    try {
        std::lock_guard lock(bodyLock(target.itemId));
        const BodyLock otherProcesses = blobs_.lockBody(target.serviceId, target.itemId);
        if (!store_.getItem(target.serviceId, target.itemId))
            throw ApiError(404, "not_found", "the item was removed meanwhile");
        bool firstBody = false;
        const int64_t size =
            placeBody(target, tempPath, written, rangeStart, truncateAt, oldBody, firstBody);
        placed = true;
        try {
            // The body keeps the times the item was created with: an upload sends the file's
            // own times with "createFile" before its body.
            item = store_.updateContent(target.serviceId, target.itemId, size, -1);
        } catch (...) {
            // The size could not be recorded (the database busy or failing): the item stays
            // as it was, its old body back in place (or none, when it had none), and the new
            // one goes with the upload.
            const bool undone = !oldBody.empty() && undoPlacement(target, oldBody, firstBody);
            // When it cannot be undone, the upload file (the old body after a swap) stays
            // where it is: the repair at start records the size of the body in place.
            markKept = !undone;
            oldBody.clear();
            throw;
        }
        if (!item)
            throw gone();
        // A ranged piece stays until then: one left by a stop marks a body whose size may not
        // be recorded yet.
        if (rangeStart >= 0)
            abandonPut(tempPath);
    } catch (const ApiError&) {
        if (!markKept)
            abandonPut(tempPath);
        throw;
    } catch (...) {
        // A ranged piece already written into the body stays as that mark for the repair at
        // start.
        if (!markKept && (!placed || rangeStart < 0))
            abandonPut(tempPath);
        throw;
    }
    if (isPictureName(target.name)) {
        refreshPictures(target.serviceId, target.itemId, target.name);
        item = store_.getItem(target.serviceId, target.itemId);
        if (!item)
            throw gone();
    }
    return fileAnswer(*item);
}

std::optional<std::string> ContentService::tryFinishPut(const ContentTarget& target,
                                                        const std::string& tempPath,
                                                        int64_t written, std::string& oldBody) {
    if (isPictureName(target.name))
        return std::nullopt;
    // The store first: a store without quick reads, or an upload that changes the row, ends
    // here at no cost. No lock is waited for, so their order does not matter; the store is not
    // held while the body is put in place, so that other connections' quick reads find it free.
    if (auto quick = store_.tryQuickRead();
        !quick || !quick.contentUnchanged(target.serviceId, target.itemId, written))
        return std::nullopt;
    std::unique_lock inProcess(bodyLock(target.itemId), std::try_to_lock);
    if (!inProcess)
        return std::nullopt;
    const auto otherProcesses = blobs_.tryLockBody(target.serviceId, target.itemId);
    if (!otherProcesses)
        return std::nullopt;
    bool firstBody = false;
    try {
        placeBody(target, tempPath, written, -1, -1, oldBody, firstBody);
    } catch (const ApiError&) {
        return std::nullopt; // the waiting way tries again, and answers the failure
    }
    std::optional<Item> item;
    if (auto quick = store_.tryQuickRead()) {
        try {
            item = quick.keepContent(target.serviceId, target.itemId, written);
        } catch (const Store::WouldWait&) {
        }
    }
    if (item)
        return fileAnswer(*item);
    // The store busy, or the item's row changed meanwhile (by another process, or another
    // request): the old body goes back (or none, when there was none), and the waiting way
    // records the new one as the row is then.
    const bool back = oldBody.empty() // put in place by a rename
                          ? ::rename(target.path.c_str(), tempPath.c_str()) == 0
                          : undoPlacement(target, oldBody, firstBody);
    if (!back) {
        // The new body stays with the row as it is; the old one stays beside it as an upload
        // file, which makes the next start record the body's size.
        oldBody.clear();
        throw ApiError(500, "storage", "cannot record the body");
    }
    oldBody.clear();
    return std::nullopt;
}

void ContentService::keepBody(const ContentTarget& target,
                              std::shared_ptr<const std::string> body) {
    if (target.readAt != 0 && !target.isPicture)
        store_.keepBody(target.serviceId, target.itemId, target.readAt, std::move(body));
}

void ContentService::abandonPut(const std::string& tempPath) {
    if (!tempPath.empty())
        ::unlink(tempPath.c_str());
}

ContentService::UploadRepair ContentService::repairUploads(int64_t minAgeSeconds) {
    UploadRepair repair;
    repair.removed =
        blobs_.removeUploadLeftovers(minAgeSeconds, [&](const std::string& serviceId, int64_t id) {
            std::lock_guard lock(bodyLock(id));
            const BodyLock otherProcesses = blobs_.lockBody(serviceId, id);
            const auto item = store_.getItem(serviceId, id);
            if (!item || item->isDir)
                return;
            struct stat info {};
            int64_t size = 0; // a file item without a body file has no bytes
            if (::stat(blobs_.bodyPath(serviceId, id).c_str(), &info) == 0)
                size = info.st_size;
            else if (errno != ENOENT)
                return;
            if (size != item->size && store_.updateContent(serviceId, id, size, -1))
                ++repair.resized;
        });
    return repair;
}

void ContentService::refreshPictures(const std::string& serviceId, int64_t itemId,
                                     const std::string& name) {
    if (!isPictureName(name))
        return;
    // One at a time: the parts of a split upload finish close together, and the last one to
    // get here sees every part that had finished before it.
    std::lock_guard lock(picturesMutex_);
    const bool made =
        makePictures(blobs_.bodyPath(serviceId, itemId), blobs_.thumbnailPath(serviceId, itemId),
                     blobs_.previewPath(serviceId, itemId));
    if (!made)
        blobs_.removePictures(serviceId, itemId);
    store_.setPictures(serviceId, itemId, made);
}

} // namespace zumoserver
