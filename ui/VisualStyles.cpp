/*
 * Maps offered style names onto Qt styles: the system name stands for the style the application
 * had when this code first ran, cached once, and every other name is a toolkit style key.
 */
#include "ui/VisualStyles.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace {

// The platform's own choice, taken before the program switches to anything else.
const QString& PlatformStyleKey() {
    static const QString key = QApplication::style()->name();
    return key;
}

} // namespace

QString SystemStyleName() {
    return QStringLiteral("Windows");
}

QStringList VisualStyleNames() {
    QStringList names{SystemStyleName()};
    const QStringList keys = QStyleFactory::keys();
    for (const QString& key : keys) {
        // Drops a toolkit key spelled like the system name, in any letter case, so that name is
        // listed only once.
        if (key.compare(SystemStyleName(), Qt::CaseInsensitive) != 0)
            names << key;
    }
    return names;
}

bool ApplyVisualStyle(const QString& AName) {
    // Caches the starting style before setStyle can replace it, so choosing "Windows" after
    // "Fusion" restores the platform style, not Fusion.
    PlatformStyleKey();
    QString key;
    if (AName.compare(SystemStyleName(), Qt::CaseInsensitive) == 0) {
        key = PlatformStyleKey();
    } else {
        const QStringList names = VisualStyleNames();
        for (const QString& name : names) {
            if (name.compare(AName, Qt::CaseInsensitive) == 0)
                key = name;
        }
    }
    if (key.isEmpty())
        return false;
    if (QApplication::style()->name().compare(key, Qt::CaseInsensitive) != 0)
        QApplication::setStyle(key);
    return true;
}
