#pragma once
// Records of the service's own model and the error that API handlers raise.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zumoserver {

// An answer other than 200: carries the HTTP status and a short machine-readable code.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, std::string code, const std::string& message)
        : std::runtime_error(message), status_(status), code_(std::move(code)) {}
    int status() const { return status_; }
    const std::string& code() const { return code_; }

private:
    int status_;
    std::string code_;
};

struct User {
    int64_t id = 0;
    std::string email;
    std::string screenName;
};

struct Service {
    std::string id;
    std::string deviceId;
    std::string name;
    std::string type;
    bool onLan = false;
    int64_t capacity = 0;
};

struct Device {
    std::string id;
    std::string name;
    std::string version;
    std::string type;
    std::vector<Service> services;
};

// A folder or file. parentId 0 is the service's top level; a negative parent marks the
// detached root of a copy still in progress.
struct Item {
    int64_t id = 0;
    std::string serviceId;
    int64_t parentId = 0;
    std::string name;
    bool isDir = false;
    int64_t size = 0;
    int64_t ctime = 0;
    int64_t mtime = 0;
    int64_t origtime = 0;
    bool hasPictures = false;
};

// Milliseconds since 1970-01-01 UTC.
int64_t nowMs();

} // namespace zumoserver
