/*
 * Dispatches named API methods to handlers that authenticate by session token, resolve the device
 * and service, check parameters, call the store, blob and job objects, and write a JSON body. A
 * handler signals failure by throwing ApiError, which handle turns into its status and an error
 * answer; any other std::exception is logged and answered as a 500. The helpers here give every
 * handler the same parsing rules for ids, numbers and folders.
 */
#include "server/Api.h"

#include "server/Answers.h"
#include "server/HttpText.h"

#include <algorithm>
#include <iostream>

namespace zumoserver {

namespace {

// maxcount missing, empty or 0 gives 1000; anything above 10000 is cut down to it.
constexpr int64_t kDefaultPage = 1000;
constexpr int64_t kMaxPage = 10000;

std::optional<int64_t> parseItemId(const std::string& text) {
    // At most 18 digits, so the value always fits in int64; digits only, so signs and spaces are
    // refused. "0" and "000" parse but are refused below, since ids start at 1.
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto id = parseInt64(text);
    return id && *id > 0 ? id : std::nullopt;
}

// Missing or empty gives the fallback; present but unparsable or below min throws 400. Example:
// pageoffset "-1" with min 0 throws, maxcount "0" passes.
int64_t optionalNumber(const std::map<std::string, std::string>& p, const char* name,
                       int64_t fallback, int64_t min = INT64_MIN) {
    const auto it = p.find(name);
    if (it == p.end() || it->second.empty())
        return fallback;
    const auto value = parseInt64(it->second);
    if (!value || *value < min)
        throw ApiError(400, "bad_parameter", std::string("bad value for ") + name);
    return *value;
}

void writeUser(JsonWriter& w, const User& user) {
    w.Key("user");
    w.StartObject();
    writeString(w, "email", user.email);
    writeString(w, "screenname", user.screenName);
    w.EndObject();
}

} // namespace

// Absent and empty are treated alike. The reference points into p, so it is valid only while p is.
const std::string& requiredParam(const std::map<std::string, std::string>& p, const char* name) {
    const auto it = p.find(name);
    if (it == p.end() || it->second.empty())
        throw ApiError(400, "missing_parameter", std::string("missing parameter ") + name);
    return it->second;
}

// Absent gives an empty string, so callers cannot tell absent from empty.
std::string optionalParam(const std::map<std::string, std::string>& p, const char* name) {
    const auto it = p.find(name);
    return it == p.end() ? std::string() : it->second;
}

// Unknown methods answer 404. ApiError is caught first so its own status is kept; other exceptions
// give a generic message, with the detail only in the log.
ApiAnswer Api::handle(const ApiRequest& r) {
    try {
        const auto& m = r.method;
        std::string body;
        if (m == "loginUser")
            body = loginUser(r.params);
        else if (m == "getUser")
            body = getUser(r.params);
        else if (m == "listDevices")
            body = listDevices(r);
        else if (m == "listFiles")
            body = listFiles(r);
        else if (m == "getFile")
            body = getFile(r);
        else if (m == "createFile")
            body = createFile(r);
        else if (m == "moveFile")
            body = moveFile(r);
        else if (m == "removeFile")
            body = removeFile(r);
        else if (m == "copyFile")
            body = copyFile(r);
        else if (m == "transferProgress")
            body = transferProgress(r);
        else if (m == "cancelOperation")
            body = cancelOperation(r);
        else
            throw ApiError(404, "unknown_method", "no such method");
        return ApiAnswer{200, std::move(body)};
    } catch (const ApiError& e) {
        return ApiAnswer{e.status(), errorAnswer(e.code(), e.what())};
    } catch (const std::exception& e) {
        std::cerr << "zumoserver: " << r.method << " failed: " << e.what() << std::endl;
        return ApiAnswer{500, errorAnswer("internal", "internal error")};
    }
}

// The token is looked up even when absent, as an empty string; no user for it means 401.
User Api::authenticate(const Params& p) {
    auto user = store_.userForToken(optionalParam(p, "valtoken"));
    if (!user)
        throw ApiError(401, "bad_token", "unknown or missing session token");
    return *user;
}

Service Api::serviceFor(const ApiRequest& r, const User& user) {
    const std::string& deviceId = requiredParam(r.params, "deviceid");
    const std::string& serviceId = requiredParam(r.params, "serviceid");
    // When the request carries a direct service id, it must equal serviceid, else 404.
    if (!r.directServiceId.empty() && r.directServiceId != serviceId)
        throw ApiError(404, "not_found", "the service does not match the address");
    // Looked up under the user's id, so another user's service answers 404, as a missing one does.
    auto service = store_.serviceOf(user.id, deviceId, serviceId);
    if (!service)
        throw ApiError(404, "not_found", "no such device or service");
    return *service;
}

Item Api::existingItem(const Service& service, const std::string& idText) {
    const auto id = parseItemId(idText);
    auto item = id ? store_.getItem(service.id, *id) : std::nullopt;
    // A bad id, an unknown item and an item with a negative parentId all answer the same 404.
    if (!item || item->parentId < 0)
        throw ApiError(404, "not_found", "no such item");
    return *item;
}

int64_t Api::folderId(const Service& service, const Params& p, const char* name) {
    const std::string text = optionalParam(p, name);
    // Empty, "0" or the service's own id mean the top level, held as 0; writeItemMembers writes
    // the service id back for it.
    if (text.empty() || text == "0" || text == service.id)
        return 0;
    const Item folder = existingItem(service, text);
    // Any other value must name an existing folder: unknown gives 404, a file gives 400.
    if (!folder.isDir)
        throw ApiError(400, "not_a_folder", "not a folder");
    return folder.id;
}

std::string Api::loginUser(const Params& p) {
    const std::string& email = requiredParam(p, "email");
    const std::string& password = requiredParam(p, "password");
    auto session = store_.login(email, password);
    // The same 401 whether the address or the password is wrong.
    if (!session)
        throw ApiError(401, "bad_credentials", "wrong e-mail address or password");
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    writeString(w, "valtoken", session->first);
    writeUser(w, session->second);
    w.EndObject();
    return buffer.GetString();
}

std::string Api::getUser(const Params& p) {
    const User user = authenticate(p);
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    writeUser(w, user);
    w.EndObject();
    return buffer.GetString();
}

std::string Api::listDevices(const ApiRequest& r) {
    const User user = authenticate(r.params);
    const auto devices = store_.listDevices(user.id);
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("devices");
    w.StartArray();
    for (const Device& device : devices) {
        w.StartObject();
        writeString(w, "deviceid", device.id);
        writeString(w, "name", device.name);
        writeString(w, "version", device.version);
        writeString(w, "type", device.type);
        w.Key("services");
        w.StartArray();
        for (const Service& service : device.services) {
            const int64_t used = store_.usedSpace(service.id);
            // Free space is never negative: capacity 100 with 130 used gives "0/100".
            const int64_t free = std::max<int64_t>(0, service.capacity - used);
            w.StartObject();
            writeString(w, "serviceid", service.id);
            writeString(w, "name", service.name);
            // Services on the local network are addressed directly.
            writeString(w, "apiurl",
                        service.onLan ? r.origin + "/svc/xpl/" + service.id + "/api/"
                                      : r.origin + "/svc/api/");
            writeString(w, "onlan", service.onLan ? "1" : "0");
            writeString(w, "type", service.type);
            writeString(w, "space", std::to_string(free) + "/" + std::to_string(service.capacity));
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return buffer.GetString();
}

std::string Api::listFiles(const ApiRequest& r) {
    const User user = authenticate(r.params);
    const Service service = serviceFor(r, user);
    const int64_t parent = folderId(service, r.params, "parentid");
    // Example: maxcount "-5" throws 400, "0" gives 1000, "50000" gives 10000.
    int64_t pageSize = optionalNumber(r.params, "maxcount", kDefaultPage, 0);
    if (pageSize <= 0)
        pageSize = kDefaultPage;
    pageSize = std::min(pageSize, kMaxPage);
    const int64_t page = optionalNumber(r.params, "pageoffset", 0, 0);
    // Only the exact text "1" shows hidden items.
    const bool showHidden = optionalParam(r.params, "showhidden") == "1";
    // The store answers the total count and the items of the requested page.
    const auto [total, items] = store_.listPage(service.id, parent, showHidden, pageSize, page);
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("totalcount");
    w.Int64(total);
    w.Key("maxcount");
    // The effective page size is sent back, so a client sees when its maxcount was cut.
    w.Int64(pageSize);
    w.Key("pageoffset");
    w.Int64(page);
    w.Key("files");
    w.StartArray();
    for (const Item& item : items) {
        w.StartObject();
        writeItemMembers(w, item);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return buffer.GetString();
}

std::string Api::getFile(const ApiRequest& r) {
    const User user = authenticate(r.params);
    const Service service = serviceFor(r, user);
    return fileAnswer(existingItem(service, requiredParam(r.params, "fileid")));
}

std::string Api::createFile(const ApiRequest& r) {
    const User user = authenticate(r.params);
    const Service service = serviceFor(r, user);
    const std::string& name = requiredParam(r.params, "filename");
    // The name is checked before the parent, so a bad name gives 400 even when the parent is also
    // wrong.
    if (!isValidItemName(name))
        throw ApiError(400, "bad_name", "not a valid name");
    const std::string type = optionalParam(r.params, "type");
    // Empty type means a file.
    if (!type.empty() && type != "0" && type != "1")
        throw ApiError(400, "bad_parameter", "type must be 0 or 1");
    const int64_t parent = folderId(service, r.params, "parentid");
    const int64_t now = nowMs();
    // Example: only mtime=5 given makes ctime and origtime 5 too; with no times all three are now.
    // No minimum, so negative times are taken.
    const int64_t mtime = optionalNumber(r.params, "mtime", now);
    const int64_t ctime = optionalNumber(r.params, "ctime", mtime);
    const int64_t origtime = optionalNumber(r.params, "origtime", mtime);
    // The storage folder is made before the item is recorded, so failing here leaves no record.
    if (!blobs_.ensureServiceDir(service.id))
        throw ApiError(500, "storage", "cannot create the storage folder");
    return fileAnswer(
        store_.createItem(service.id, parent, name, type == "1", ctime, mtime, origtime));
}

std::string Api::moveFile(const ApiRequest& r) {
    const User user = authenticate(r.params);
    const Service service = serviceFor(r, user);
    const Item item = existingItem(service, requiredParam(r.params, "fileid"));
    const std::string newName = optionalParam(r.params, "filename");
    // Giving parentid at all means moving; "0" moves the item to the top level.
    const bool moving = !optionalParam(r.params, "parentid").empty();
    if (newName.empty() && !moving)
        throw ApiError(400, "missing_parameter", "give filename or parentid");
    if (!newName.empty() && !isValidItemName(newName))
        throw ApiError(400, "bad_name", "not a valid name");
    // Without a move the item keeps its parent, and an empty filename keeps its name.
    const int64_t parent = moving ? folderId(service, r.params, "parentid") : item.parentId;
    return fileAnswer(
        store_.moveItem(service.id, item.id, parent, newName.empty() ? item.name : newName));
}

std::string Api::removeFile(const ApiRequest& r) {
    const User user = authenticate(r.params);
    const Service service = serviceFor(r, user);
    const Item item = existingItem(service, requiredParam(r.params, "fileid"));
    // A non-empty folder needs recurse=1, else 409; an empty folder goes without it.
    if (item.isDir && optionalParam(r.params, "recurse") != "1" &&
        store_.hasChildren(service.id, item.id))
        throw ApiError(409, "not_empty", "the folder is not empty");
    // removeTree's answer is what removeBodies takes; the records go first, then the stored
    // bodies.
    blobs_.removeBodies(service.id, store_.removeTree(service.id, item.id));
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    writeString(w, "fileid", std::to_string(item.id));
    w.EndObject();
    return buffer.GetString();
}

std::string Api::copyFile(const ApiRequest& r) {
    const User user = authenticate(r.params);
    const Service service = serviceFor(r, user);
    const Item source = existingItem(service, requiredParam(r.params, "fileid"));
    const std::string& dstDeviceId = requiredParam(r.params, "dstdeviceid");
    const std::string& dstServiceId = requiredParam(r.params, "dstserviceid");
    // The destination is looked up under the same user, so copies only go between that user's
    // services; directServiceId is not checked against it.
    auto dstService = store_.serviceOf(user.id, dstDeviceId, dstServiceId);
    if (!dstService)
        throw ApiError(404, "not_found", "no such destination device or service");
    const int64_t dstParent = folderId(*dstService, r.params, "dstfileid");
    // Room is negative when the destination already holds more than its capacity; it is handed on
    // as it is.
    const int64_t room = dstService->capacity - store_.usedSpace(dstService->id);
    const std::string id = jobs_.start(user.id, source, dstService->id, dstParent, room);
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    writeString(w, "progressid", id);
    w.EndObject();
    return buffer.GetString();
}

std::string Api::transferProgress(const ApiRequest& r) {
    const User user = authenticate(r.params);
    // Called only to check the device and service; its result is not used.
    serviceFor(r, user);
    const auto progress = jobs_.progress(user.id, requiredParam(r.params, "progressid"));
    if (!progress)
        throw ApiError(404, "not_found", "no such operation");
    // Failed and cancelled copies answer as errors, not as a body with done 0.
    if (progress->state == CopyState::Failed)
        throw ApiError(409, "copy_failed", "the copy failed");
    if (progress->state == CopyState::Cancelled)
        throw ApiError(409, "copy_cancelled", "the copy was cancelled");
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("done");
    // done is 1 only for the Done state; a running copy gives 0.
    w.Int(progress->state == CopyState::Done ? 1 : 0);
    w.Key("totalsize");
    w.Int64(progress->totalSize);
    w.Key("copiedsize");
    w.Int64(progress->copiedSize);
    w.EndObject();
    return buffer.GetString();
}

std::string Api::cancelOperation(const ApiRequest& r) {
    const User user = authenticate(r.params);
    serviceFor(r, user);
    std::string id = optionalParam(r.params, "progressid");
    // progressid wins over opid; when both are missing the error names opid.
    if (id.empty())
        id = requiredParam(r.params, "opid");
    const auto state = jobs_.cancel(user.id, id);
    if (!state)
        throw ApiError(404, "not_found", "no such operation");
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("cancelled");
    // 1 only when jobs_.cancel reports Running; any other known state gives 0.
    w.Int(*state == CopyState::Running ? 1 : 0);
    w.EndObject();
    return buffer.GetString();
}

} // namespace zumoserver
