// Where API calls about an item are sent.
#include "client/WebRequest.h"
#include "client/ZumoFileSystem4.h"

#include <gtest/gtest.h>

namespace {

// The fixture sets the default API host and a service item for device d1 and service s1. It also
// adds a direct-access entry for that pair at nas.local:3333. The old default host is restored
// afterwards.
class ApiUrl : public ::testing::Test {
protected:
    void SetUp() override {
        saved = DefaultHost();
        SetDefaultHost("api.example:8080");
        service.ItemType = piService;
        service.DeviceId = "d1";
        service.ServiceId = "s1";
        service.ItemId = "s1";
        fs.DirectAccessList().AddFromString("d1,s1,nas.local,3333,-1,Home");
    }
    void TearDown() override { SetDefaultHost(saved); }
    QString saved;
    TZumoFileSystem4 fs;
    TZumoItem service;
};

// Without an item or its ApiUrl, the default host is used, with https only when the second
// argument is true. An item's ApiUrl gets a trailing slash. Full SSL turns its http into https,
// even when the scheme is written in capitals.
TEST_F(ApiUrl, Forms) {
    EXPECT_EQ(fs.GetApiUrl(nullptr, false), "http://api.example:8080/svc/api/");
    EXPECT_EQ(fs.GetApiUrl(nullptr, true), "https://api.example:8080/svc/api/");
    EXPECT_EQ(fs.GetApiUrl(&service, false), "http://api.example:8080/svc/api/");
    service.ApiUrl = "http://relay.example/svc/api";
    EXPECT_EQ(fs.GetApiUrl(&service, false), "http://relay.example/svc/api/");
    fs.SetFullSSL(true);
    EXPECT_EQ(fs.GetApiUrl(&service, false), "https://relay.example/svc/api/");
    service.ApiUrl = "HTTP://relay.example/svc/api/";
    EXPECT_EQ(fs.GetApiUrl(&service, false), "https://relay.example/svc/api/");
    service.ApiUrl = "https://secure.example/svc/api/";
    EXPECT_EQ(fs.GetApiUrl(&service, true), "https://secure.example/svc/api/");
}

TEST_F(ApiUrl, DirectAccessWinsOnlyWhenSwitchedOn) {
    service.ApiUrl = "http://relay.example/svc/api/";
    EXPECT_EQ(fs.GetApiUrl(&service, false), "http://relay.example/svc/api/");
    // The entry is not applied until direct access is switched on.
    EXPECT_FALSE(fs.DirectAccessFor(service)) << "an entry is in effect only while switched on";
    fs.SetDirectAccessEnabled(true);
    ASSERT_TRUE(fs.DirectAccessFor(service));
    EXPECT_EQ(fs.DirectAccessFor(service)->Host(), "nas.local");
    EXPECT_EQ(fs.GetApiUrl(&service, false), "http://nas.local:3333/svc/xpl/s1/api/");
    EXPECT_EQ(fs.GetApiUrl(&service, true), "https://nas.local:3333/svc/xpl/s1/api/");
    service.ServiceId = "s2";
    // With service s2 the entry no longer matches, so the relay URL is used again.
    EXPECT_EQ(fs.GetApiUrl(&service, false), "http://relay.example/svc/api/");
}

TEST(FormEscape, KeepsTheSafeSetAndEncodesTheRest) {
    EXPECT_EQ(FormEscape("a b"), "a+b");
    EXPECT_EQ(FormEscape("user@mail.example"), "user@mail.example");
    EXPECT_EQ(FormEscape(QString::fromUtf8("\xc3\xa9")), "%C3%A9");
    // Space becomes "+" and "@" is kept, while UTF-8 bytes become uppercase %XX. "~", "&", "=",
    // "+", "/" and "%" are encoded, but "!$'()*-._" are kept.
    EXPECT_EQ(FormEscape("!$'()*-._~&=+/%"), "!$'()*-._%7E%26%3D%2B%2F%25");
}

} // namespace
