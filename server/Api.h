#pragma once
// The eleven web API methods. Runs on worker threads (it blocks on the database).
#include "server/BlobStore.h"
#include "server/CopyJobs.h"
#include "server/Store.h"

#include <map>
#include <string>

namespace zumoserver {

struct ApiRequest {
    std::string method;
    std::map<std::string, std::string> params;
    std::string directServiceId; // from /svc/xpl/<service id>/api/, else empty
    std::string origin;          // "http://host:port" as the client reached us
};

struct ApiAnswer {
    int status = 200;
    std::string body;
};

class Api {
public:
    Api(Store& store, BlobStore& blobs, CopyJobs& jobs)
        : store_(store), blobs_(blobs), jobs_(jobs) {}

    // Never throws: failures become an error status with a small JSON body.
    ApiAnswer handle(const ApiRequest& request);

private:
    using Params = std::map<std::string, std::string>;

    std::string loginUser(const Params& p);
    std::string getUser(const Params& p);
    std::string listDevices(const ApiRequest& r);
    std::string listFiles(const ApiRequest& r);
    std::string getFile(const ApiRequest& r);
    std::string createFile(const ApiRequest& r);
    std::string moveFile(const ApiRequest& r);
    std::string removeFile(const ApiRequest& r);
    std::string copyFile(const ApiRequest& r);
    std::string transferProgress(const ApiRequest& r);
    std::string cancelOperation(const ApiRequest& r);

    User authenticate(const Params& p);
    Service serviceFor(const ApiRequest& r, const User& user);
    Item existingItem(const Service& service, const std::string& idText);
    // "0", absent or the service id: the top level (0); otherwise an existing folder id.
    int64_t folderId(const Service& service, const Params& p, const char* name);

    Store& store_;
    BlobStore& blobs_;
    CopyJobs& jobs_;
};

// Required parameter: ApiError 400 when missing or empty.
const std::string& requiredParam(const std::map<std::string, std::string>& p, const char* name);
std::string optionalParam(const std::map<std::string, std::string>& p, const char* name);

} // namespace zumoserver
