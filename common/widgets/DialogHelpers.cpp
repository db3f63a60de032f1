/*
 * Keeps the state behind the dialog helpers. A guarded pointer holds the registered main window,
 * an atomic flag holds the snap-to-default-button setting, and a dynamic "Tag" property groups
 * controls. The two helpers that search children walk the findChildren result from its last entry
 * to its first.
 */
#include "common/widgets/DialogHelpers.h"

#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QVariant>
#include <atomic>

namespace {

QPointer<QWidget>& MainForm() {
    // QPointer turns null when the registered window is destroyed, and ApplicationMainForm then
    // falls back to searching the top-level widgets.
    static QPointer<QWidget> form;
    return form;
}

// Atomic, so the setting may be read and written from different threads without a data race.
std::atomic<bool> GSnapToDefaultButton{false};

const char* const KTagProperty = "Tag";

} // namespace

void SetApplicationMainForm(QWidget* AForm) {
    MainForm() = AForm;
}

QWidget* ApplicationMainForm() {
    if (MainForm())
        return MainForm();
    // Returns the first QMainWindow in the order topLevelWidgets gives, or null when there is
    // none.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (qobject_cast<QMainWindow*>(w))
            return w;
    }
    return nullptr;
}

bool DesktopSnapToDefaultButton() {
    return GSnapToDefaultButton.load();
}

void SetDesktopSnapToDefaultButton(bool ASnap) {
    GSnapToDefaultButton.store(ASnap);
}

void MoveMouseCursorToDefaultButton(QWidget* AWindow) {
    if (!AWindow || !DesktopSnapToDefaultButton())
        return;
    const auto buttons = AWindow->findChildren<QPushButton*>();
    // The search runs backwards, so of several default buttons the last one in findChildren order
    // is taken.
    for (auto it = buttons.crbegin(); it != buttons.crend(); ++it) {
        QPushButton* button = *it;
        if (!button->isDefault())
            continue;
        const QPoint centre =
            button->mapToGlobal(QPoint(button->width() / 2, button->height() / 2));
        QCursor::setPos(button->screen(), centre);
        return;
    }
}

int ComponentTag(const QObject* AComponent) {
    // A missing property gives an invalid QVariant and a text that is not a number fails toInt;
    // both read as Tag 0.
    return AComponent ? AComponent->property(KTagProperty).toInt() : 0;
}

void SetComponentTag(QObject* AComponent, int ATag) {
    if (AComponent)
        AComponent->setProperty(KTagProperty, ATag);
}

void SetEnabledFromTag(QObject* AOwner, int ATag, bool AEnabled) {
    if (!AOwner)
        return;
    const auto widgets = AOwner->findChildren<QWidget*>();
    for (auto it = widgets.crbegin(); it != widgets.crend(); ++it) {
        QWidget* w = *it;
        // Qt's inner "qt_" widgets are skipped so that they follow their owning widget.
        if (ComponentTag(w) == ATag && !w->objectName().startsWith(QLatin1String("qt_")))
            w->setEnabled(AEnabled);
    }
}
