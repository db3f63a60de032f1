// Applying a window's language section to its components. The kinds of component and the Qt
// classes that stand for them, checked in this order (the first that matches is used):
//
//   tab page                  a page widget of a QTabWidget        caption -> its tab's text
//   text label, panel         QLabel (panels with a caption are     caption -> text
//                             framed labels)
//   labelled edit box         QLineEdit with an attached label      caption -> the label's text
//                             (an unnamed QLabel whose buddy it is)
//   speed button              QToolButton                           caption -> tooltip
//   push button, check box    other QAbstractButton kinds           caption -> text
//   group box                 QGroupBox                             caption -> title
//   menu item                 QMenu (a sub-menu's own item)         caption -> title
//   action                    QAction (menu items and tool-bar      caption -> text
//                             buttons show their action)
//   drop-down list            QComboBox                             ".Item.N" -> item texts
//   list view, name/value     QTreeView, QTableView and their       ".Header.N" -> column titles
//   grid                      widget kinds                          (the model's header data)
//
// A tab page is checked first because in Qt any widget can be a page. QToolButton comes before
// the other buttons because in Qt it is one of them, while a speed button only ever shows its
// caption as a tooltip. A hint (".Hint") becomes the tooltip of any widget but a menu, and of an
// action. A name (".Name") becomes the accessible name of any widget: what a screen reader says
// for a control that shows no caption of its own (a list, a tree, a picture button).
#include "common/widgets/IniResource.h"
#include "common/widgets/LanguageFile.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

namespace {

// Qt's own parts of a widget (the viewport of a list, the bar of a tab control) bear names that
// begin with "qt_"; they are not components of the window.
bool IsQtInternal(const QObject* AObject) {
    return AObject->objectName().startsWith(QLatin1String("qt_"));
}

bool SetTabPageCaption(QWidget* APage, const QString& ACaption) {
    auto* stack = qobject_cast<QStackedWidget*>(APage->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    const int index = tabs ? tabs->indexOf(APage) : -1;
    if (index < 0)
        return false;
    tabs->setTabText(index, ACaption);
    return true;
}

// The label that belongs to a labelled edit box: it has no name of its own.
QLabel* AttachedLabel(QLineEdit* AEdit) {
    const auto labels = AEdit->window()->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        if (label->buddy() == AEdit && label->objectName().isEmpty())
            return label;
    }
    return nullptr;
}

void SetCaption(QObject* AComponent, const QString& ACaption) {
    auto* widget = qobject_cast<QWidget*>(AComponent);
    if (widget && SetTabPageCaption(widget, ACaption))
        return;
    if (auto* label = qobject_cast<QLabel*>(AComponent)) {
        label->setText(ACaption);
    } else if (auto* edit = qobject_cast<QLineEdit*>(AComponent)) {
        if (QLabel* label = AttachedLabel(edit))
            label->setText(ACaption);
    } else if (auto* speed = qobject_cast<QToolButton*>(AComponent)) {
        speed->setToolTip(ACaption);
    } else if (auto* button = qobject_cast<QAbstractButton*>(AComponent)) {
        button->setText(ACaption);
    } else if (auto* group = qobject_cast<QGroupBox*>(AComponent)) {
        group->setTitle(ACaption);
    } else if (auto* menu = qobject_cast<QMenu*>(AComponent)) {
        menu->setTitle(ACaption);
    } else if (auto* action = qobject_cast<QAction*>(AComponent)) {
        action->setText(ACaption);
    }
}

void SetHint(QObject* AComponent, const QString& AHint) {
    if (auto* action = qobject_cast<QAction*>(AComponent))
        action->setToolTip(AHint);
    else if (auto* widget = qobject_cast<QWidget*>(AComponent);
             widget && !qobject_cast<QMenu*>(widget))
        widget->setToolTip(AHint);
}

void SetAccessibleName(QObject* AComponent, const QString& AName) {
    if (auto* widget = qobject_cast<QWidget*>(AComponent))
        widget->setAccessibleName(AName);
}

// In these two an entry that is present but empty does empty the item or title.
void SetItems(QComboBox* ACombo, const QString& AEntry, const TStringListDef& AEntries) {
    const int selected = ACombo->currentIndex();
    for (int i = ACombo->count() - 1; i >= 0; --i) {
        ACombo->setItemText(
            i, AEntries.ReadString(AEntry + QStringLiteral(".Item.") + QString::number(i),
                                   ACombo->itemText(i)));
    }
    ACombo->setCurrentIndex(selected);
}

void SetHeaders(QAbstractItemView* AView, const QString& AEntry, const TStringListDef& AEntries) {
    QAbstractItemModel* model = AView->model();
    if (!model)
        return;
    for (int i = model->columnCount() - 1; i >= 0; --i) {
        const QString current = model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        const QString title =
            AEntries.ReadString(AEntry + QStringLiteral(".Header.") + QString::number(i), current);
        if (title != current)
            model->setHeaderData(i, Qt::Horizontal, title, Qt::DisplayRole);
    }
}

} // namespace

QString CompoNameToIniEntryName(const QString& AName) {
    const qsizetype underscore = AName.indexOf(u'_');
    return underscore >= 1 ? AName.mid(underscore + 1) : AName;
}

void ResourceSetCaption(QObject* AComponent, const TStringListDef& AEntries) {
    // An unnamed object is no component of the window and has no entry.
    if (!AComponent || AComponent->objectName().isEmpty())
        return;
    const QString entry = CompoNameToIniEntryName(AComponent->objectName());
    const QString caption = AEntries.ReadString(entry, QString());
    if (!caption.isEmpty())
        SetCaption(AComponent, caption);
    const QString hint = AEntries.ReadString(entry + QStringLiteral(".Hint"), QString());
    if (!hint.isEmpty())
        SetHint(AComponent, hint);
    const QString name = AEntries.ReadString(entry + QStringLiteral(".Name"), QString());
    if (!name.isEmpty())
        SetAccessibleName(AComponent, name);
    if (auto* combo = qobject_cast<QComboBox*>(AComponent)) {
        SetItems(combo, entry, AEntries);
    } else if (qobject_cast<QTreeView*>(AComponent) || qobject_cast<QTableView*>(AComponent)) {
        SetHeaders(static_cast<QAbstractItemView*>(AComponent), entry, AEntries);
    }
}

void IniResourceLoad(QObject* AComponent, const QString& ASection, const QString& AFileName) {
    if (!AComponent)
        return;
    const auto file = LanguageFile(AFileName);
    if (!file)
        return;
    TStringListDef entries;
    entries.append(file->ReadSectionValues(ASection));
    if (entries.isEmpty())
        return;
    const QList<QObject*> components = AComponent->findChildren<QObject*>();
    for (auto it = components.crbegin(); it != components.crend(); ++it) {
        if (!IsQtInternal(*it))
            ResourceSetCaption(*it, entries);
    }
    auto* window = qobject_cast<QWidget*>(AComponent);
    if (window && window->isWindow()) {
        const QString caption = entries.ReadString(QStringLiteral("_Caption"), QString());
        if (!caption.isEmpty())
            window->setWindowTitle(caption);
    }
}
