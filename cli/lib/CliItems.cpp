// Item commands: ls, info, mkdir, rename, rm.
#include "cli/lib/CliContext.h"
#include "cli/lib/CliFormat.h"
#include "client/ZumoItemName.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Why the service would not take AName for a new or renamed item, checked before anything is
// sent (as the window's dialogs do); empty when it will do.
QString NameFaultWords(const QString& AName) {
    // No fault gives an empty text, which callers take as "the name will do".
    const std::optional<TZumoNameFault> fault = ZumoNameFault(AName);
    if (!fault)
        return QString();
    switch (*fault) {
    case nfEmpty:
        return QStringLiteral("no name given");
    case nfSlash:
        return QStringLiteral("a name cannot contain \"/\"");
    case nfControl:
        return QStringLiteral("a name cannot contain control characters");
    case nfTooLong:
        return QStringLiteral("a name is at most %1 bytes long").arg(kZumoNameMaxBytes);
    case nfOnlyDots:
        return QStringLiteral("a name cannot be dots only");
    }
    // Reached only for a fault value with no case above; the name is then let through.
    return QString();
}

// Only files are not folders: the root, devices, services and directories can all be listed.
bool IsFolder(const TCliNode& ANode) {
    return ANode.IsRoot() || ANode.Item->ItemType != piFile;
}

int Ls(TCliContext& AContext) {
    if (!AContext.SignInStored())
        return kCliFailed;
    // With no argument the root is listed, which is the device list.
    const QString path = AContext.Arg(0, QStringLiteral("/"));
    TCliNode node;
    if (!AContext.Resolve(path, node))
        return kCliFailed;
    TZumoItemList list;
    if (IsFolder(node)) {
        // -a affects only the listing of the last level; Resolve always sees hidden items, so a
        // hidden folder can be named in the path.
        if (!AContext.List(node.Item.get(), AContext.Flag(QStringLiteral("all")), list))
            return kCliFailed;
    } else {
        // E.g. "ls /d/s/a.txt" prints the one line for a.txt.
        list.Add(std::move(node.Item)); // a file lists itself
    }
    // --json takes precedence over -l.
    if (AContext.Flag(QStringLiteral("json"))) {
        QJsonArray array;
        for (const auto& item : list)
            array.append(CliItemJson(*item));
        AContext.Out() << QJsonDocument(array).toJson(QJsonDocument::Indented);
        return kCliOk;
    }
    const bool longForm = AContext.Flag(QStringLiteral("long"));
    for (const auto& item : list)
        AContext.Out() << (longForm ? CliLongLine(*item) : item->ItemName) << '\n';
    return kCliOk;
}

int Info(TCliContext& AContext) {
    if (!AContext.SignInStored())
        return kCliFailed;
    TCliNode node;
    if (!AContext.Resolve(AContext.Arg(0), node))
        return kCliFailed;
    // "/" has no record of its own to show.
    if (node.IsRoot())
        return AContext.Fail(QStringLiteral("\"/\" is the list of devices; try 'zumo devices'"));
    std::unique_ptr<TZumoItem> item = std::move(node.Item);
    // Devices and services are shown from the listing's copy; only directories and files are
    // fetched again.
    if (item->ItemType == piDirectory || item->ItemType == piFile) {
        // The service's current record rather than the listing's copy.
        QString answer;
        std::unique_ptr<TZumoItem> current = AContext.Client().GetItemProperty(item.get(), answer);
        if (!current)
            return AContext.Fail(
                QStringLiteral("the service gave no record of %1").arg(AContext.Arg(0)));
        item = std::move(current);
    }
    if (AContext.Flag(QStringLiteral("json"))) {
        AContext.Out() << QJsonDocument(CliItemJson(*item)).toJson(QJsonDocument::Indented);
        return kCliOk;
    }
    for (const auto& [label, value] : CliInfoFields(*item))
        AContext.Out() << (label + u':').leftJustified(11) << value << '\n';
    return kCliOk;
}

int Mkdir(TCliContext& AContext) {
    if (!AContext.SignInStored())
        return kCliFailed;
    QString parentPath, name;
    // E.g. "/d/s/new" gives parent "/d/s" and name "new". "/d/s/" gives parent "/d" and name "s",
    // and then fails below because "/d" is a device.
    SplitCliPath(AContext.Arg(0), parentPath, name);
    // A name of spaces only, or "/" (whose name is empty), is refused before any lookup.
    if (name.trimmed().isEmpty())
        return AContext.Fail(QStringLiteral("no folder name in %1").arg(AContext.Arg(0)));
    TCliNode parent;
    if (!AContext.Resolve(parentPath, parent))
        return kCliFailed;
    if (parent.IsRoot() || parent.Item->ItemType == piDevice || parent.Item->ItemType == piFile)
        return AContext.Fail(QStringLiteral("folders are made in a service or a folder"));
    TZumoItemList children;
    // Hidden items are included, so a hidden item of the same name also counts as existing.
    if (!AContext.List(parent.Item.get(), true, children))
        return kCliFailed;
    for (const auto& child : children)
        if (child->ItemName == name)
            return AContext.Fail(QStringLiteral("%1 exists already").arg(AContext.Arg(0)));
    // The name's rules are checked after the existence check, so an existing bad name reports
    // "exists already".
    if (const QString fault = NameFaultWords(name); !fault.isEmpty())
        return AContext.Fail(fault);
    if (!AContext.Client().MakeDirectory(parent.Item.get(), name, 0, true))
        return AContext.Fail(QStringLiteral("the service did not make %1").arg(AContext.Arg(0)));
    return kCliOk;
}

int Rename(TCliContext& AContext) {
    if (!AContext.SignInStored())
        return kCliFailed;
    const QString newName = AContext.Arg(1);
    // The new name is checked before anything is resolved, so a bad name costs no request to the
    // service.
    if (newName.trimmed().isEmpty() || newName.contains(u'/'))
        return AContext.Fail(QStringLiteral("a new name is one name without \"/\""));
    if (const QString fault = NameFaultWords(newName); !fault.isEmpty())
        return AContext.Fail(fault);
    TCliNode node;
    if (!AContext.Resolve(AContext.Arg(0), node))
        return kCliFailed;
    // Rename works in place: the item keeps its parent, and only folders and files are accepted.
    if (node.IsRoot() || node.Item->ItemType == piDevice || node.Item->ItemType == piService)
        return AContext.Fail(QStringLiteral("only folders and files can be renamed"));
    if (!AContext.Client().Rename(node.Item.get(), newName, true))
        return AContext.Fail(QStringLiteral("the service did not rename %1").arg(AContext.Arg(0)));
    return kCliOk;
}

int Rm(TCliContext& AContext) {
    if (!AContext.SignInStored())
        return kCliFailed;
    TCliNode node;
    if (!AContext.Resolve(AContext.Arg(0), node))
        return kCliFailed;
    if (node.IsRoot() || node.Item->ItemType == piDevice || node.Item->ItemType == piService)
        return AContext.Fail(QStringLiteral("devices and services cannot be removed"));
    // Files are removed without -r; a folder needs it.
    if (node.Item->ItemType == piDirectory && !AContext.Flag(QStringLiteral("recursive")))
        return AContext.Fail(
            QStringLiteral("%1 is a folder (use -r to remove it with its contents)")
                .arg(AContext.Arg(0)));
    if (!AContext.Client().Delete(node.Item.get(), true))
        return AContext.Fail(QStringLiteral("the service did not remove %1").arg(AContext.Arg(0)));
    return kCliOk;
}

} // namespace

// The two counts after the options are the fewest and most arguments each command accepts,
// matching its usage line: ls takes 0 or 1, rename exactly 2.
void AddItemCommands(std::vector<TCliCommand>& ACommands) {
    ACommands.push_back(
        {QStringLiteral("ls"),
         QStringLiteral("[-l] [-a] [--json] [PATH]"),
         QStringLiteral("list a folder (the devices for \"/\", the default)"),
         QStringLiteral("Folders come first, then files, each in natural name order."),
         {{u'l', QStringLiteral("long"), QStringLiteral("type, size, modification time, name")},
          {u'a', QStringLiteral("all"), QStringLiteral("hidden files too")},
          {QChar(), QStringLiteral("json"), QStringLiteral("a JSON array of the items")}},
         0,
         1,
         Ls});
    ACommands.push_back({QStringLiteral("info"),
                         QStringLiteral("[--json] PATH"),
                         QStringLiteral("show the service's record of one item"),
                         QString(),
                         {{QChar(), QStringLiteral("json"), QStringLiteral("a JSON object")}},
                         1,
                         1,
                         Info});
    ACommands.push_back({QStringLiteral("mkdir"),
                         QStringLiteral("PATH"),
                         QStringLiteral("make a folder"),
                         QString(),
                         {},
                         1,
                         1,
                         Mkdir});
    ACommands.push_back({QStringLiteral("rename"),
                         QStringLiteral("PATH NEWNAME"),
                         QStringLiteral("rename a folder or file in place"),
                         QString(),
                         {},
                         2,
                         2,
                         Rename});
    ACommands.push_back(
        {QStringLiteral("rm"),
         QStringLiteral("[-r] PATH"),
         QStringLiteral("remove a file, or a folder with -r"),
         QString(),
         {{u'r', QStringLiteral("recursive"), QStringLiteral("remove a folder with its contents")}},
         1,
         1,
         Rm});
}
