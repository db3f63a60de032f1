#pragma once
// JSON answer texts of the API.
#include "server/Model.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <string>

namespace zumoserver {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Writes the members of one item record, the same for listings and single answers: "filename",
// "fileid", "parentid", "type", "size", "ctime", "mtime", "origtime", "thumbnail" and
// "preview" (picture ids, empty when the item has no pictures).
void writeItemMembers(JsonWriter& w, const Item& item);
// {"file": {...}}
std::string fileAnswer(const Item& item);
// {"error": code, "message": message}
std::string errorAnswer(const std::string& code, const std::string& message);

void writeString(JsonWriter& w, const char* key, const std::string& value);

// Ids of an item's pictures as the content URL takes them.
std::string thumbnailId(int64_t itemId);
std::string previewId(int64_t itemId);

} // namespace zumoserver
