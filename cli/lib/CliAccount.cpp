// Account commands: login, logout, whoami, devices.
#include "cli/lib/CliContext.h"
#include "cli/lib/CliSignin.h"
#include "client/WebRequest.h"
#include "common/SizeFormat.h"

namespace {

// Prompts fill in what the command line and environment leave out: the e-mail comes from the first
// argument or the console, the password from ZUMO_PASSWORD or an unechoed prompt. Blank input
// after trimming fails before any request is made.
int Login(TCliContext& AContext) {
    QString email = AContext.Arg(0).trimmed();
    if (email.isEmpty())
        email = AContext.Console().ReadLine(QStringLiteral("E-mail: ")).trimmed();
    if (email.isEmpty())
        return AContext.Fail(QStringLiteral("no e-mail address given"));
    QString password = qEnvironmentVariable("ZUMO_PASSWORD");
    if (password.isEmpty())
        password = AContext.Console().ReadSecret(QStringLiteral("Password: "));
    if (password.isEmpty())
        return AContext.Fail(QStringLiteral("no password given"));
    TZumoFileSystem4& fs = AContext.Client();
    // The HTTP error is appended after a colon only when LastHttpError has text, giving "sign-in
    // failed for EMAIL: ERROR" or just "sign-in failed for EMAIL".
    if (!fs.SignIn(email, password))
        return AContext.Fail(QStringLiteral("sign-in failed for %1%2")
                                 .arg(email, LastHttpError().isEmpty()
                                                 ? QString()
                                                 : QStringLiteral(": ") + LastHttpError()));
    // Only the client's session token is kept, never the password; the greeting then prints the
    // address the client reports.
    if (!WriteCliStoredToken(AContext.IniFileName(), fs.Valtoken()))
        return AContext.Fail(
            QStringLiteral("cannot write the settings file %1").arg(AContext.IniFileName()));
    AContext.Out() << "Signed in as " << fs.Email() << '\n';
    return kCliOk;
}

int Logout(TCliContext& AContext) {
    const TCliStoredSignin stored = ReadCliStoredSignin(AContext.IniFileName());
    // A PIN-protected entry counts as signed in even with no token; it then skips the sign-in
    // below and only has its stored entry deleted.
    if (stored.Valtoken.isEmpty() && !stored.PinProtected)
        return AContext.Fail(QStringLiteral("not signed in"));
    // Signed in once more only to find and remove this user's cache.
    TZumoFileSystem4& fs = AContext.Client();
    // A token the service no longer accepts is not an error here: sign-out is skipped and the
    // stored entry is deleted all the same.
    if (!stored.Valtoken.isEmpty() && fs.SignIn(stored.Valtoken))
        fs.SignOut();
    if (!DeleteCliStoredToken(AContext.IniFileName()))
        return AContext.Fail(
            QStringLiteral("cannot write the settings file %1").arg(AContext.IniFileName()));
    AContext.Out() << "Signed out\n";
    return kCliOk;
}

int Whoami(TCliContext& AContext) {
    // Returns the failure code with no message of its own when the stored sign-in cannot be used.
    if (!AContext.SignInStored())
        return kCliFailed;
    const TZumoFileSystem4& fs = AContext.Client();
    AContext.Out() << fs.Email();
    if (!fs.ScreenName().isEmpty())
        AContext.Out() << " (" << fs.ScreenName() << ')';
    AContext.Out() << '\n';
    return kCliOk;
}

int Devices(TCliContext& AContext) {
    if (!AContext.SignInStored())
        return kCliFailed;
    TZumoItemList devices;
    // A null parent lists the top level, the devices; each online device is then listed in turn
    // for its storage services.
    if (!AContext.List(nullptr, false, devices))
        return kCliFailed;
    for (const auto& device : devices) {
        AContext.Out() << device->ItemName << "  (" << (device->Online ? "online" : "offline");
        if (!device->DeviceVersion.isEmpty())
            AContext.Out() << ", " << device->DeviceVersion;
        AContext.Out() << ")\n";
        TZumoItemList services;
        // Offline devices are printed but not asked for services; a failed service listing stops
        // the command with its earlier output already written.
        if (!device->Online)
            continue;
        if (!AContext.List(device.get(), false, services))
            return kCliFailed;
        for (const auto& service : services)
            AContext.Out() << "  " << service->ItemName << "  "
                           << KByte(service->FreeSpace, true, true, false) << " free of "
                           << KByte(service->TotalSpace, true, true, false) << '\n';
    }
    return kCliOk;
}

} // namespace

void AddAccountCommands(std::vector<TCliCommand>& ACommands) {
    // Fields follow TCliCommand's order: name, argument text, summary, help, options, then the
    // minimum and maximum argument count, so login alone accepts one optional argument.
    ACommands.push_back(
        {QStringLiteral("login"),
         QStringLiteral("[EMAIL]"),
         QStringLiteral("sign in and keep the session token in the settings file"),
         QStringLiteral("The password is read from ZUMO_PASSWORD or asked for without echo."),
         {},
         0,
         1,
         Login});
    ACommands.push_back({QStringLiteral("logout"),
                         QString(),
                         QStringLiteral("forget the kept token and remove this user's cache"),
                         QString(),
                         {},
                         0,
                         0,
                         Logout});
    ACommands.push_back({QStringLiteral("whoami"),
                         QString(),
                         QStringLiteral("show the signed-in user"),
                         QString(),
                         {},
                         0,
                         0,
                         Whoami});
    ACommands.push_back({QStringLiteral("devices"),
                         QString(),
                         QStringLiteral("list the devices and their storage services"),
                         QString(),
                         {},
                         0,
                         0,
                         Devices});
}
