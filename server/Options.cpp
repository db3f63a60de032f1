/*
 * Turns the command-line words into a ServerOptions. Each known option is a row in one of two
 * tables: flags, which take no value, and valued options, whose setter checks the text as it
 * stores it. The parse loop looks every argument up in both tables, so a valued option may be
 * written "--name value" or "--name=value". The first unknown argument, missing value or rejected
 * value ends the parse with a message in `error`. After the loop, ZUMO_DEMO_PASSWORD may supply
 * the demo password, and --cert and --key are checked as a pair.
 */
#include "server/Options.h"

#include "server/HttpText.h"

#include <cstdlib>
#include <fstream>
#include <functional>

namespace zumoserver {

namespace {

// The value is accepted only when parseInt64 reads it and it lies within [min, max], both ends
// included. On refusal `out` is left untouched. For example, "--port 70000" fails the 65535 bound
// and the parse stops.
bool readInt(const std::string& text, int64_t min, int64_t max, int64_t& out) {
    const auto value = parseInt64(text);
    if (!value || *value < min || *value > max)
        return false;
    out = *value;
    return true;
}

// The first line of a file (without its line end); nullopt when it cannot be read or is empty.
std::optional<std::string> firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    // A file written with CRLF line ends leaves a '\r' that getline keeps. Dropping it keeps the
    // password from carrying that byte.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    // An empty first line counts as no password, the same as an unreadable file.
    return line.empty() ? std::nullopt : std::optional(line);
}

} // namespace

std::optional<ServerOptions> parseOptions(const std::vector<std::string>& args,
                                          std::string& error) {
    ServerOptions o;
    // An option without a value; `set` changes `o` in place.
    struct Flag {
        const char* name;
        std::function<void()> set;
    };
    // `set` returns false to reject the text, which ends the parse with "bad value for".
    struct Valued {
        const char* name;
        std::function<bool(const std::string&)> set;
    };
    // Builds a setter that range-checks the text and then narrows it to the target's own type,
    // such as int for --port or int64_t for --max-upload. The bounds keep the cast from
    // truncating. The setter captures `target` by reference, so it writes straight into `o`, which
    // lives as long as the tables.
    auto intOption = [](auto& target, int64_t min, int64_t max) {
        return [&target, min, max](const std::string& v) {
            int64_t value = 0;
            if (!readInt(v, min, max, value))
                return false;
            target = static_cast<std::remove_reference_t<decltype(target)>>(value);
            return true;
        };
    };
    // Stores the text even when it is empty, but reports empty as a bad value, so the parse fails
    // in that case.
    auto textOption = [](std::string& target) {
        return [&target](const std::string& v) {
            target = v;
            return !v.empty();
        };
    };
    // --demo-large also sets demo, and -h is the same as --help. Written as "--demo=x", a flag
    // matches no row here, because a value was split off.
    const Flag flags[] = {
        {"--demo", [&] { o.demo = true; }},
        {"--demo-large", [&] { o.demo = o.demoLarge = true; }},
        {"--control", [&] { o.control = true; }},
        {"--help", [&] { o.help = true; }},
        {"-h", [&] { o.help = true; }},
        {"--version", [&] { o.version = true; }},
    };
    // Set when a password option has succeeded. A password given on the command line or in a file
    // then wins over the environment variable below, whatever their order.
    bool passwordGiven = false;
    auto passwordFile = [&](const std::string& path) {
        const auto password = firstLine(path);
        if (password)
            o.demoPassword = *password;
        // An unreadable or empty file is a bad value for --demo-password-file and ends the parse.
        return passwordGiven = password.has_value();
    };
    // The lower bounds follow what each value means: --port 0 lets the system pick a port, each
    // "-every" count starts at 1, and --session-idle is capped at ten 365-day years in seconds.
    const Valued valued[] = {
        {"--port", intOption(o.port, 0, 65535)},
        {"--bind", textOption(o.bindAddress)},
        {"--data", textOption(o.dataDir)},
        {"--database",
         [&](const std::string& v) {
             // Only PostgreSQL addresses: the SQLite file is always the data folder's.
             const bool postgres =
                 v.rfind("postgresql://", 0) == 0 || v.rfind("postgres://", 0) == 0;
             // rfind with position 0 tests for a prefix. Any other scheme, or a plain file path,
             // is refused.
             return postgres && textOption(o.database)(v);
         }},
        {"--demo-email", textOption(o.demoEmail)},
        {"--demo-password",
         [&](const std::string& v) { return passwordGiven = textOption(o.demoPassword)(v); }},
        {"--demo-password-file", passwordFile},
        {"--session-idle", intOption(o.sessionIdleSeconds, 1, int64_t(10) * 365 * 24 * 3600)},
        {"--cert", textOption(o.certFile)},
        {"--key", textOption(o.keyFile)},
        {"--threads", intOption(o.threads, 1, 64)},
        {"--max-upload", intOption(o.maxUploadBytes, 0, INT64_MAX)},
        {"--max-copies", intOption(o.maxCopiesPerUser, 1, 1000)},
        {"--max-connections", intOption(o.maxConnections, 1, 1000000)},
        {"--min-body-rate", intOption(o.minBodyRate, 0, INT64_MAX)},
        {"--fault-drop-after", intOption(o.faults.dropAfterBytes, 0, INT64_MAX)},
        {"--fault-drop-every", intOption(o.faults.dropEvery, 1, INT64_MAX)},
        {"--fault-status", intOption(o.faults.status, 100, 599)},
        {"--fault-status-every", intOption(o.faults.statusEvery, 1, INT64_MAX)},
        {"--fault-stall-ms", intOption(o.faults.stallMs, 0, 600000)},
        {"--fault-stall-every", intOption(o.faults.stallEvery, 1, INT64_MAX)},
        {"--copy-rate", intOption(o.faults.copyRate, 0, INT64_MAX)},
        {"--rate-limit", intOption(o.faults.rateLimit, 0, INT64_MAX)},
    };
    // A valued option written without '=' takes the next argument as its value, so `i` may move on
    // by two in one pass.
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Only words beginning with "--" are split, at their first '='. "--port=8080" gives the
        // name "--port" and the value "8080". A value taken from the next word, as in "--bind"
        // "a=b", is kept whole.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        bool matched = false;
        for (const Flag& flag : flags) {
            // A flag written with "=value" is not matched, and no valued row has its name, so it
            // ends up reported as unknown.
            if (name == flag.name && !value) {
                flag.set();
                matched = true;
            }
        }
        for (const Valued& option : valued) {
            if (name != option.name)
                continue;
            matched = true;
            // "--port" as the last word, with nothing after it, gives "--port needs a value".
            if (!value) {
                if (i + 1 >= args.size()) {
                    error = name + " needs a value";
                    return std::nullopt;
                }
                value = args[++i];
            }
            if (!option.set(*value)) {
                error = "bad value for " + name + ": " + *value;
                return std::nullopt;
            }
        }
        // The message quotes the word as given, including any "=value".
        if (!matched) {
            error = "unknown option " + args[i];
            return std::nullopt;
        }
    }
    // From the environment, which other users cannot read, unlike a command line.
    const char* fromEnvironment = std::getenv("ZUMO_DEMO_PASSWORD");
    // An empty variable counts as unset.
    if (!passwordGiven && fromEnvironment && *fromEnvironment)
        o.demoPassword = fromEnvironment;
    // Giving only one of the two is refused; giving neither is allowed.
    if (o.certFile.empty() != o.keyFile.empty()) {
        error = "--cert and --key go together";
        return std::nullopt;
    }
    return o;
}

// XDG_DATA_HOME is used only when it is absolute, that is, when it starts with '/'. A relative or
// empty one falls back to HOME. With no HOME the folder is relative to the current directory.
std::string defaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/zumoserver";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/zumoserver";
}

// The defaults listed in this text are written out by hand and agree with ServerOptions'
// initializers: port 47810, 2 threads, 64 GiB, 8 copies, 8192 connections, 2592000 seconds and
// 1024 bytes per second.
std::string helpText() {
    return R"(Usage: zumoserver [options]

The local Zumo storage service: the web API and file contents over plain HTTP and
TLS on one port.

Options:
  --port P              port to listen on (default 47810; 0 picks a free port)
  --bind ADDR           address to listen on (default 127.0.0.1)
  --data DIR            data folder (default $XDG_DATA_HOME/zumoserver)
  --database URL        keep accounts and the folder tree in PostgreSQL at URL
                        (postgresql://[user@][host][:port]/dbname[?host=/socket/dir]; a
                        password comes from ~/.pgpass or PGPASSWORD, not the command line),
                        so that several processes on one shared data folder serve the same
                        data; by default they are kept in SQLite in the data folder
  --demo                create the demo account and its data (once; kept across restarts)
  --demo-large          also create "Huge folder" with 100,000 items (implies --demo)
  --demo-email E        demo account e-mail (default demo@zumo.test)
  --demo-password P     demo account password (default zumo-demo); other local users can
                        see a command line, so prefer one of the two forms below
  --demo-password-file F  ... the first line of file F
                        (the environment variable ZUMO_DEMO_PASSWORD is used when neither
                        option is given)
  --session-idle S      a session token ends after S seconds without use (default 2592000,
                        30 days); setting another password for an account ends its sessions
  --cert F --key F      TLS certificate and key (PEM); by default a self-signed pair is
                        made in the data folder on first start, valid for 825 days, and
                        made anew at a start within 30 days of its end
  --threads N           network threads (default 2)
  --max-upload BYTES    largest accepted file body (default 64 GiB)
  --max-copies N        server-side copies one user may have queued or running at once
                        (default 8; more are refused with 429)
  --max-connections N   open connections at most (default 8192, and no more than a quarter
                        of the descriptors the process may open); more are closed at once
  --min-body-rate BYTES an upload body that moves fewer bytes per second than this over
                        5 seconds ends its connection (default 1024; 0: no minimum)
  --control             enable /_control/faults (loopback clients only) to change the
                        fault switches at run time; the service prints a random
                        "control secret: S" at start, which each control request must
                        carry in the header "X-Control-Secret: S"
  --version             print the version
  --help                this text

Fault switches (for tests; all off by default):
  --fault-drop-after N      drop the connection after N body bytes of a content transfer
  --fault-drop-every K      ... on every Kth content request (default 1: every one)
  --fault-status S          answer HTTP status S instead of running an API call
  --fault-status-every K    ... on every Kth API call (default 1)
  --fault-stall-ms M        hold a request back for M ms before it is carried out (one
                            whose client hangs up meanwhile is dropped)
  --fault-stall-every K     ... on every Kth request (default 1)
  --copy-rate BYTES         limit server-side copies to BYTES per second (0: no limit)
  --rate-limit BYTES        limit each content download or upload (one connection) to
                            BYTES per second (0: no limit)

Control endpoint: GET /_control/faults?drop_after=N&drop_every=K&status=S&status_every=K
  &stall_ms=M&stall_every=K&copy_rate=B&rate_limit=B sets the whole fault set (missing keys
  are off) and restarts the counters; it answers the settings in force as JSON.
  GET /_control/counts answers how many requests have arrived so far, how many body
  bytes of uploads were read and how many of downloads were sent:
  {"requests":N,"bodyBytes":B,"sentBytes":S}.
)";
}

} // namespace zumoserver
