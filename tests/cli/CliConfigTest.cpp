// `zumo config`: one value of the settings file read or written, the rest left as it was.
#include "CliFixture.h"
#include "common/IniFile.h"

#include <QFile>
#include <gtest/gtest.h>

namespace zumotest {
namespace {

class CliConfig : public CliFixture {};

TEST_F(CliConfig, SetAndGetOneValueKeepingTheOthers) {
    {
        // Writes other sections and values first, so the test can check that a set leaves them as
        // they were.
        QFile file(Ini());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Signin]\nType=3\nValtoken=sealed\n[FileView]\nSort=-1\n");
    }
    CliResult r = Run({"config", "set", "Network", "DefaultHost", "127.0.0.1:47811"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // A successful set prints nothing.
    EXPECT_TRUE(r.out.isEmpty());
    // Written as "signin"/"email" and read back below as "Signin"/"Email", so section and key
    // names are matched without regard to case.
    EXPECT_EQ(Run({"config", "set", "signin", "email", "demo@zumo.test"}).code, 0);

    r = Run({"config", "get", "NETWORK", "defaulthost"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QStringLiteral("127.0.0.1:47811\n"));
    const TIniFile ini(Ini());
    EXPECT_EQ(ini.ReadString("Signin", "Email", {}), QStringLiteral("demo@zumo.test"));
    EXPECT_EQ(ini.ReadString("Signin", "Valtoken", {}), QStringLiteral("sealed"));
    EXPECT_EQ(ini.ReadInteger("FileView", "Sort", 0), -1);
    // After the program has written the settings file, neither the group nor others may read it.
    EXPECT_EQ(QFile::permissions(Ini()) & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(CliConfig, MissingValuesAndWrongWords) {
    // A missing value exits with 1, while a wrong command word or the wrong number of arguments
    // exits with 2.
    ExpectFailure(Run({"config", "get", "Network", "Nothing"}), 1, "no value Network/Nothing");
    ExpectFailure(Run({"config", "put", "Network", "Nothing"}), 2, "use 'get SECTION KEY'");
    ExpectFailure(Run({"config", "get", "Network", "A", "B"}), 2, "use 'get SECTION KEY'");
    ExpectFailure(Run({"config", "set", "Network"}), 2, "wrong number of arguments");
}

TEST_F(CliConfig, SecretsAreNeitherShownNorSet) {
    {
        QFile file(Ini());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Signin]\nValtoken=the-token\n[Proxy]\nPassword=the-password\n");
    }
    // The secret keys are spelled in other cases here, so they are recognised as secret whatever
    // their case.
    for (const auto& [section, key] : {std::pair{"signin", "VALTOKEN"}, {"Proxy", "Password"}}) {
        const CliResult got = Run({"config", "get", section, key});
        ExpectFailure(got, 1, "is a secret");
        // Neither secret value starts its text in the output, because both begin with "the-".
        EXPECT_FALSE(got.out.contains("the-"));
        ExpectFailure(Run({"config", "set", section, key, "x"}), 1, "is a secret");
    }
    const TIniFile ini(Ini());
    // The refused set must leave the stored token unchanged.
    EXPECT_EQ(ini.ReadString("Signin", "Valtoken", {}), QStringLiteral("the-token"));
}

} // namespace
} // namespace zumotest
