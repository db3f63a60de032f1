// Replays each fuzz target's seeds (fuzz/corpus/<target>) and the inputs of its past findings
// (fuzz/regressions/<target>): none may crash or break the target's checks.
#include "fuzz/FuzzTargets.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Every file under AFolder and its subfolders, hidden ones too. The list is sorted so the inputs
// replay in the same order on every run.
QStringList InputFiles(const QString& AFolder) {
    QStringList files;
    QDirIterator it(AFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

} // namespace

// Failures name the target rather than its bytes.
void PrintTo(const TFuzzTarget& ATarget, std::ostream* AOut) {
    *AOut << ATarget.Name;
}

namespace {

// One instance per entry of FuzzTargets.
class FuzzRegression : public testing::TestWithParam<TFuzzTarget> {};

TEST_P(FuzzRegression, SavedInputsPassTheChecks) {
    const TFuzzTarget& target = GetParam();
    const QString base = QStringLiteral(ZUMO_FUZZ_INPUTS "/");
    const QStringList seeds = InputFiles(base + QStringLiteral("corpus/") + target.Name);
    // Only the seeds are expected. A target may have no regressions folder, and EXPECT lets the
    // test go on either way.
    EXPECT_FALSE(seeds.isEmpty()) << "no seeds for " << target.Name;
    const QStringList inputs =
        seeds + InputFiles(base + QStringLiteral("regressions/") + target.Name);
    std::vector<std::string> failures;
    // Collects check failures that the target reports while it runs. The list is emptied before
    // each input so that every failure is reported under the trace of its own path.
    FuzzFailureHandler = [&](const std::string& AWhat) { failures.push_back(AWhat); };
    for (const QString& path : inputs) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        failures.clear();
        // A nonzero return from the target also fails the input, apart from any checks it reports.
        EXPECT_EQ(
            target.Body(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())),
            0);
        for (const std::string& failure : failures)
            ADD_FAILURE() << failure;
    }
    // Unset so nothing calls the lambda after the failures vector it captures has gone.
    FuzzFailureHandler = nullptr;
}

// Each test is named after its target's Name.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegression, testing::ValuesIn(FuzzTargets),
                         [](const testing::TestParamInfo<TFuzzTarget>& AInfo) {
                             return std::string(AInfo.param.Name);
                         });

} // namespace
