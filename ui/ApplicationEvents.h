#pragma once
// The application-wide events the main window listens to: the application becoming active, and
// the mouse's and keyboard's back and forward buttons pressed anywhere in the window (whichever
// of its controls is under the pointer or has the focus).
#include <QObject>

class QWidget;

class TApplicationEvents : public QObject {
    Q_OBJECT
public:
    // Watches the whole application for events that concern AWindow.
    explicit TApplicationEvents(QWidget* AWindow);
    ~TApplicationEvents() override;

Q_SIGNALS:
    void Activate();
    void GoBack();
    void GoForward();

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    bool InWindow(QObject* AWatched) const;

    QWidget* FWindow;
};
