// Launcher files: freedesktop desktop entries of type Application, whose Exec line starts the
// target with its arguments. Quoting follows the Desktop Entry rules: the Exec value is first a
// string value (backslash escapes), then a command line (double-quoted arguments, "%%" for "%").
#include "common/ShellOps.h"

#include "common/FileUtilsNative.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString DesktopSuffix = QStringLiteral(".desktop");
constexpr qint64 MaxLauncherSize = 1 << 20;

// Characters that make an Exec argument need quotes.
bool IsReserved(QChar AChar) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(AChar);
}

QString QuoteExecArgument(const QString& AArgument) {
    QString text = AArgument;
    text.replace(u'%', QStringLiteral("%%"));
    bool quote = AArgument.isEmpty();
    for (QChar c : AArgument)
        quote = quote || IsReserved(c);
    if (!quote)
        return text;
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

// Escapes for a string value of a desktop entry.
QString EscapeValue(const QString& AValue) {
    QString out;
    for (qsizetype i = 0; i < AValue.size(); ++i) {
        const QChar c = AValue[i];
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u' ' && i == 0)
            out += QStringLiteral("\\s");
        else
            out += c;
    }
    return out;
}

// Undoes EscapeValue; an unknown escape is kept as written.
QString UnescapeValue(const QString& AValue) {
    QString out;
    for (qsizetype i = 0; i < AValue.size(); ++i) {
        const QChar c = AValue[i];
        if (c != u'\\' || i + 1 == AValue.size()) {
            out += c;
            continue;
        }
        const QChar next = AValue[++i];
        if (next == u's')
            out += u' ';
        else if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else if (next == u'r')
            out += u'\r';
        else if (next == u'\\')
            out += u'\\';
        else
            out += c + QString(next);
    }
    return out;
}

// Splits an Exec command line into its arguments. Field codes ("%f", "%U", ...) stand for what a
// launcher would insert and are dropped; "%%" is a literal "%".
QStringList ParseExec(const QString& AExec) {
    QStringList args;
    QString current;
    bool inToken = false;
    bool inQuote = false;
    const qsizetype n = AExec.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = AExec[i];
        if (inQuote) {
            if (c == u'\\' && i + 1 < n && QStringLiteral("\"`$\\").contains(AExec[i + 1]))
                current += AExec[++i];
            else if (c == u'"')
                inQuote = false;
            else if (c == u'%' && i + 1 < n && AExec[i + 1] == u'%')
                current += AExec[++i];
            else
                current += c;
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inToken)
                args << current;
            current.clear();
            inToken = false;
        } else if (c == u'"') {
            inQuote = true;
            inToken = true;
        } else if (c == u'%' && i + 1 < n) {
            if (AExec[++i] == u'%') {
                current += u'%';
                inToken = true;
            }
        } else {
            current += c;
            inToken = true;
        }
    }
    if (inToken)
        args << current;
    return args;
}

// The Exec value of the "Desktop Entry" group, unescaped; false when there is none.
bool ReadExecValue(const QString& AText, QString& AExec) {
    bool inEntry = false;
    for (QString line : AText.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[')) {
            inEntry = trimmed == u"[Desktop Entry]";
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inEntry || eq < 0 || line.left(eq).trimmed() != u"Exec")
            continue;
        qsizetype begin = eq + 1;
        while (begin < line.size() && (line[begin] == u' ' || line[begin] == u'\t'))
            ++begin;
        AExec = UnescapeValue(line.mid(begin));
        return true;
    }
    return false;
}

} // namespace

bool CreateLinkFile(const QString& ALinkFile, const QString& ATarget, const QString& AArguments) {
    if (ALinkFile.isEmpty() || ATarget.isEmpty())
        return false;
    QStringList exec{QuoteExecArgument(ATarget)};
    for (const QString& arg : SplitArgumentString(AArguments))
        exec << QuoteExecArgument(arg);
    // The launcher's own location last: the program started learns where it was opened, which
    // the working folder a file manager gives does not tell.
    exec << QStringLiteral("%k");
    QString name = QFileInfo(ALinkFile).fileName();
    if (name.endsWith(DesktopSuffix, Qt::CaseInsensitive))
        name.chop(DesktopSuffix.size());
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Version=1.0\n"
                                        "Name=") +
                         EscapeValue(name) + QStringLiteral("\nExec=") +
                         EscapeValue(exec.join(u' ')) + QStringLiteral("\nTerminal=false\n");
    // Executable, as file managers want of a launcher they are asked to start.
    return fileutils_native::WriteFileReplacing(ALinkFile, text.toUtf8(), 0755);
}

bool GetLinkFileData(const QString& ALinkFile, QString& ATarget, QString& AArguments) {
    ATarget.clear();
    AArguments.clear();
    if (!ALinkFile.endsWith(DesktopSuffix, Qt::CaseInsensitive))
        return false;
    const QFileInfo info(ALinkFile);
    QFile file(ALinkFile);
    if (!info.isFile() || info.size() > MaxLauncherSize || !file.open(QIODevice::ReadOnly))
        return false;
    QString exec;
    if (!ReadExecValue(QString::fromUtf8(file.readAll()), exec))
        return false;
    QStringList args = ParseExec(exec);
    if (args.isEmpty() || args.first().isEmpty())
        return false;
    ATarget = args.takeFirst();
    AArguments = JoinArgumentString(args);
    return true;
}
