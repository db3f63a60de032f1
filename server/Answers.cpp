#include "server/Answers.h"

namespace zumoserver {

void writeString(JsonWriter& w, const char* key, const std::string& value) {
    w.Key(key);
    w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

std::string thumbnailId(int64_t itemId) {
    return "t" + std::to_string(itemId);
}
std::string previewId(int64_t itemId) {
    return "p" + std::to_string(itemId);
}

void writeItemMembers(JsonWriter& w, const Item& item) {
    writeString(w, "filename", item.name);
    writeString(w, "fileid", std::to_string(item.id));
    // The top level of a service is the service itself, as the listing of a service shows.
    writeString(w, "parentid", item.parentId > 0 ? std::to_string(item.parentId) : item.serviceId);
    writeString(w, "type", item.isDir ? "1" : "0");
    w.Key("size");
    w.Int64(item.isDir ? 0 : item.size);
    writeString(w, "ctime", std::to_string(item.ctime));
    writeString(w, "mtime", std::to_string(item.mtime));
    writeString(w, "origtime", std::to_string(item.origtime));
    // On every record, empty when there are no pictures: readers expect the same keys on all.
    const bool pictures = item.hasPictures && !item.isDir;
    writeString(w, "thumbnail", pictures ? thumbnailId(item.id) : std::string());
    writeString(w, "preview", pictures ? previewId(item.id) : std::string());
}

std::string fileAnswer(const Item& item) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("file");
    w.StartObject();
    writeItemMembers(w, item);
    w.EndObject();
    w.EndObject();
    return buffer.GetString();
}

std::string errorAnswer(const std::string& code, const std::string& message) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    writeString(w, "error", code);
    writeString(w, "message", message);
    w.EndObject();
    return buffer.GetString();
}

} // namespace zumoserver
