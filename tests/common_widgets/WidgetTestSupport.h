#pragma once
// Shown top-level windows for widget tests, and the message-box state reset between tests.
#include "TestSupport.h"
#include "common/widgets/DialogHelpers.h"

#include <QMainWindow>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace zumotest {

// Shows a top-level window of kind T at the given geometry and waits until it is exposed.
template <typename T> std::unique_ptr<T> ShowWindow(const QRect& AGeometry) {
    auto window = std::make_unique<T>();
    window->setGeometry(AGeometry);
    window->show();
    EXPECT_TRUE(waitFor([&] {
        return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
    }));
    return window;
}

// Every test starts without a main window and with the pointer left where it is.
class WidgetTest : public ::testing::Test {
protected:
    WidgetTest() { Reset(); }
    ~WidgetTest() override { Reset(); }

private:
    static void Reset() {
        SetApplicationMainForm(nullptr);
        SetDesktopSnapToDefaultButton(false);
    }
};

} // namespace zumotest
