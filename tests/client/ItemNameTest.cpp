// The service's rules for a new or changed item name, as the dialogs check them before sending.
#include "client/ZumoItemName.h"

#include <gtest/gtest.h>

namespace {

TEST(ZumoNameFault, Table) {
    struct Case {
        QString Name;
        std::optional<TZumoNameFault> Fault;
    };
    const Case cases[] = {
        {"report.txt", std::nullopt},
        {"", nfEmpty},
        {"x/y", nfSlash},
        {"/", nfSlash},
        {".", nfOnlyDots},
        {"..", nfOnlyDots},
        {"...", nfOnlyDots},
        {"......", nfOnlyDots},
        {"..x", std::nullopt},
        {".hidden", std::nullopt},
        {"trailing.", std::nullopt},
        {"a\nb", nfControl},
        {QString("a") + QChar(0) + "b", nfControl},
        {"tab\there", nfControl},
        {"del\x7f", nfControl},
        {QString(QChar(0x85)), std::nullopt}, // a control of Latin-1, sent as two bytes
        {"a:b*?\"<>|\\", std::nullopt},       // the service keeps these
        {" ", std::nullopt},
        {QString::fromUtf8("日本語"), std::nullopt},
        {QString(255, 'x'), std::nullopt},
        {QString(256, 'x'), nfTooLong},
        {QString(127, QChar(0xE9)), std::nullopt}, // 254 bytes of UTF-8
        {QString(128, QChar(0xE9)), nfTooLong},    // 256 bytes
        {QString(300, '.'), nfTooLong},
        {"x/" + QString(300, 'x'), nfSlash},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZumoNameFault(c.Name), c.Fault) << c.Name.toStdString();
}

} // namespace
