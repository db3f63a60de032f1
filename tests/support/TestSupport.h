#pragma once
// Small helpers shared by the tests.
#include <QString>
#include <chrono>
#include <functional>

namespace zumotest {

// Polls a condition until it holds or the deadline passes, processing Qt events between polls.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds deadline = std::chrono::seconds(20));

// Directory of the build tree (where the executables are), as ctest passes it.
QString binaryDir();

} // namespace zumotest
