#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR under /usr and checks the tree as a desktop would
# use it: the three programs run, the desktop entry and the AppStream metainfo pass their
# validators, the icon comes in every size, the man pages name every option of the programs'
# --help, bash completion completes zumo's commands and options, the user unit starts the
# installed zumoserver, and the Debian package passes lintian (where it is installed).
#   check-install.sh BUILD_DIR
set -uo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check_file() { [[ -f $root/usr/$1 ]] || fail "missing /usr/$1"; }

DESTDIR=$root cmake --install "$build" --prefix /usr >"$root.log" 2>&1 ||
  { cat "$root.log" >&2; rm -f "$root.log"; fail "cmake --install failed"; exit 1; }
rm -f "$root.log"
usr=$root/usr

for program in zumoviewer zumo zumoserver; do
  [[ -x $usr/bin/$program ]] || fail "missing /usr/bin/$program"
done
"$usr/bin/zumo" --help >/dev/null || fail "zumo --help"
"$usr/bin/zumoserver" --help >/dev/null || fail "zumoserver --help"

desktop=share/applications/org.zumoviewer.Zumoviewer.desktop
check_file "$desktop"
desktop-file-validate "$usr/$desktop" || fail "desktop-file-validate"
grep -q '^Exec=zumoviewer$' "$usr/$desktop" || fail "the desktop entry does not start zumoviewer"
grep -q '^MimeType=' "$usr/$desktop" && fail "the desktop entry claims file types"

metainfo=share/metainfo/org.zumoviewer.Zumoviewer.metainfo.xml
check_file "$metainfo"
appstreamcli validate --no-net "$usr/$metainfo" >/dev/null || fail "appstreamcli validate"

check_file share/icons/hicolor/scalable/apps/zumoviewer.svg
for size in 16 24 32 48 64 128 256; do
  icon=share/icons/hicolor/${size}x${size}/apps/zumoviewer.png
  check_file "$icon"
  [[ $(file -b "$usr/$icon") == *"PNG image data, $size x $size"* ]] || fail "$icon is not ${size}x${size}"
done

# The pages go compressed, as Debian wants them, and name what the programs take.
page_text() { gzip -dc "$usr/share/man/man1/$1.1.gz"; }
for program in zumo zumoserver; do
  check_file "share/man/man1/$program.1.gz"
  text=$(page_text "$program")
  for option in $("$usr/bin/$program" --help | grep -oE -- '--[a-z][-a-z]*' | sort -u); do
    grep -qF -- "${option//-/\\-}" <<<"$text" || fail "$program.1 does not name $option"
  done
done
grep -q 'COMMANDS IN DETAIL' <<<"$(page_text zumo)" || fail "zumo.1 lacks the commands"
check_file share/man/man1/zumoviewer.1.gz
for word in /debug /overwrite filecopy filecut .desktop zumoviewer.ini Zumoviewer4Temp .lng; do
  grep -qF -- "$word" <<<"$(page_text zumoviewer)" || fail "zumoviewer.1 does not name $word"
done

completion=share/bash-completion/completions/zumo
check_file "$completion"
complete_line() { # the completions bash offers for the words given (the last one partial)
  cd "$root" && PATH=$usr/bin:$PATH bash -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _zumo; printf "%s\n" "${COMPREPLY[@]}"' _ "$usr/$completion" "$@" | sort | tr '\n' ' '
}
[[ $(complete_line zumo l) == "login logout ls " ]] || fail "completion of 'zumo l': $(complete_line zumo l)"
[[ $(complete_line zumo get --m) == "--merge --min-split-size " ]] ||
  fail "completion of 'zumo get --m': $(complete_line zumo get --m)"
[[ $(complete_line zumo config "") == "get set " ]] || fail "completion of 'zumo config'"

# Remote paths come from the installed zumoserver through `zumo ls`; a name that looks like a
# command stays a name.
data=$root/service
"$usr/bin/zumoserver" --demo --port 0 --data "$data" >"$root/server.out" 2>&1 &
server=$!
port=
for _ in $(seq 1 300); do
  port=$(sed -n 's/^zumoserver listening on [^ ]*:\([0-9][0-9]*\).*/\1/p' "$root/server.out")
  [[ -n $port ]] && break
  sleep 0.1
done
if [[ -n $port ]]; then
  ini=$root/zumo.ini
  zumo=("$usr/bin/zumo" --config "$ini")
  "${zumo[@]}" config set Network DefaultHost "127.0.0.1:$port" &&
    "${zumo[@]}" config set Network CAFile "$data/cert.pem" &&
    ZUMO_PASSWORD=zumo-demo "${zumo[@]}" login demo@zumo.test >/dev/null &&
    "${zumo[@]}" mkdir '/Home Dock/Main Disk/$(touch ran)' || fail "the installed zumo and zumoserver"
  [[ $(complete_line zumo --config "$ini" ls /) == "/Home Dock/ /Travel Dock/ " ]] ||
    fail "completion of 'zumo ls /': $(complete_line zumo --config "$ini" ls /)"
  [[ $(complete_line zumo --config "$ini" ls '/Home Dock/Main Disk/$') == '/Home Dock/Main Disk/$(touch ran)/ ' ]] ||
    fail "completion of a name with a command in it"
  [[ -e $root/ran ]] && fail "completion ran a command from a name"
else
  fail "the installed zumoserver did not start: $(cat "$root/server.out")"
fi
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null

unit=lib/systemd/user/zumoserver.service
check_file "$unit"
grep -q '^ExecStart=/usr/bin/zumoserver$' "$usr/$unit" || fail "the user unit does not start /usr/bin/zumoserver"
grep -q '^WantedBy=default.target$' "$usr/$unit" || fail "the user unit cannot be enabled"

doc=share/doc/zumoviewer
check_file $doc/README.md
check_file $doc/copyright
grep -q '^License: GPL-3+$' "$usr/$doc/copyright" || fail "the copyright file names no GPL-3+"
check_file $doc/changelog.gz
gzip -dc "$usr/$doc/changelog.gz" | head -n 1 | grep -q '^zumoviewer (' ||
  fail "the changelog is no Debian changelog"

# The Debian package holds the same tree, names its library dependencies, and its programs run
# once unpacked.
if command -v dpkg-deb >/dev/null && [[ -f $build/CPackConfig.cmake ]]; then
  (cd "$root" && cpack --config "$build/CPackConfig.cmake" -B "$root/package" >"$root/cpack.log" 2>&1) ||
    fail "cpack: $(tail -5 "$root/cpack.log")"
  deb=$(ls "$root"/package/zumoviewer_*.deb 2>/dev/null | head -n 1)
  if [[ -n $deb ]]; then
    depends=$(dpkg-deb --field "$deb" Depends)
    for library in libqt6core6 libqt6widgets6 libcurl4 libssl3 libsqlite3-0 qt6-qpa-plugins; do
      [[ $depends == *"$library"* ]] || fail "the package does not depend on $library: $depends"
    done
    dpkg-deb -x "$deb" "$root/unpacked"
    tree() { (cd "$1" && find . ! -type d | sort); }
    [[ $(tree "$root/unpacked/usr") == $(tree "$root/usr") ]] || fail "the package's files differ from the install tree:
$(diff <(tree "$root/unpacked/usr") <(tree "$root/usr") | head -20)"
    "$root/unpacked/usr/bin/zumo" --help >/dev/null || fail "the unpacked zumo --help"
    "$root/unpacked/usr/bin/zumoserver" --help >/dev/null || fail "the unpacked zumoserver --help"
    [[ $(dpkg-deb --field "$deb" Recommends) == *qt6-wayland* ]] ||
      fail "the package does not recommend qt6-wayland"
    # Debian's own checks of a package: any error or warning fails (info tags may stay).
    if command -v lintian >/dev/null; then
      report=$(lintian --fail-on error,warning "$deb" 2>"$root/lintian.err") ||
        fail "lintian finds fault with the package:
$report$(grep -v 'root privileges' "$root/lintian.err")"
    else
      echo "[  SKIPPED ] install_tree.lintian (lintian is not installed; scripts/install-deps installs it)"
    fi
  else
    fail "cpack made no package"
  fi
fi

if ((failures)); then
  echo "$failures problem(s) in the installed tree" >&2
  exit 1
fi
echo "the installed tree is complete"
