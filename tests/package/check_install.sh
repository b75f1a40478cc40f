#!/usr/bin/env bash
# Installs the Debian package on this machine, checks the installed programs and the system-wide
# host manifests, lets headless Chromium reach the installed host through them, removes the
# package and checks that /usr, /etc and /opt are as they were before. Run as root, by
# `scripts/package --check`; refuses when Keyrona is already installed, so that it never replaces
# or removes someone's own installation. The package is removed again whatever fails.
#   check_install.sh PACKAGE.deb
set -uo pipefail
deb="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
browser_tests="$here/../browser"

kSystemManifests=(
  /etc/chromium/native-messaging-hosts/com.nerova.keyrona.json
  /usr/lib/mozilla/native-messaging-hosts/com.nerova.keyrona.json
)
kPrograms=(keyrona keyrona-extension keyrona-console keyrona-devserver)
kHost=/usr/bin/keyrona-extension

if [ "$(id -u)" -ne 0 ]; then
  echo "check_install: installing the package needs root" >&2
  exit 2
fi
state="$(dpkg-query -W -f='${db:Status-Status}' keyrona 2>/dev/null || true)"
if [ -n "$state" ] && [ "$state" != "not-installed" ] && [ "$state" != "config-files" ]; then
  echo "check_install: the package keyrona is $state here; remove it first" >&2
  exit 2
fi
existing="$(find /etc /usr/lib /opt -xdev -name com.nerova.keyrona.json 2>/dev/null)"
if [ -n "$existing" ] || [ -e "$kHost" ]; then
  echo "check_install: Keyrona is installed here already (${existing:-$kHost}); remove it first" >&2
  exit 2
fi

version="$(dpkg-deb --field "$deb" Version)"
work="$(mktemp -d)"
passed=0
failed=0
installed=no

# Runs a check: NAME, then the command. Its output goes to the log unless it fails.
check() {
  local name="$1"
  shift
  if "$@" >"$work/check.log" 2>&1; then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name:"
    sed 's/^/     /' "$work/check.log"
  fi
}

remove_package() {
  if [ "$installed" = yes ]; then
    DEBIAN_FRONTEND=noninteractive dpkg --purge keyrona >"$work/remove.log" 2>&1
    installed=no
  fi
}
cleanup() {
  remove_package
  rm -rf "$work"
}
trap cleanup EXIT

# The folders dpkg and the maintainer scripts may touch: every entry's type, mode, owner and path.
snapshot() {
  find /usr /etc /opt -xdev -printf '%y %m %u %p\n' 2>/dev/null | sort
}

versions_are_right() {
  local program out status=0
  for program in "${kPrograms[@]}"; do
    out="$("/usr/bin/$program" --version)" || { echo "$program --version failed"; status=1; }
    if [ "$out" != "$program $version" ]; then
      echo "$program --version printed \"$out\", expected \"$program $version\""
      status=1
    fi
  done
  return $status
}

# Every system-wide manifest of ours names the installed host and only Keyrona's extension;
# Chromium's and Firefox's are among them.
manifests_name_the_installed_host() {
  local manifest status=0
  mapfile -t found < <(find /etc /usr/lib /opt -xdev -name com.nerova.keyrona.json 2>/dev/null)
  for manifest in "${kSystemManifests[@]}"; do
    [ -f "$manifest" ] || { echo "missing $manifest"; status=1; }
  done
  for manifest in "${found[@]}"; do
    echo "found $manifest"
    node -e '
      const m = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
      const ids = m.allowed_origins ?? m.allowed_extensions;
      const ours = ["chrome-extension://oikbdnggmojidepjacclmbffljdfcoii/", "keyrona@nerova.com"];
      if (m.name !== "com.nerova.keyrona" || m.path !== process.argv[2] || m.type !== "stdio" ||
          !Array.isArray(ids) || ids.length !== 1 || !ours.includes(ids[0])) {
        console.log(`${process.argv[1]} is not the manifest of ${process.argv[2]}: ` +
                    JSON.stringify(m));
        process.exit(1);
      }' "$manifest" "$kHost" || status=1
  done
  return $status
}

man_pages_are_found() {
  local program status=0
  for program in "${kPrograms[@]}"; do
    [ "$(man -w "$program")" = "/usr/share/man/man1/$program.1.gz" ] ||
      { echo "man -w $program: $(man -w "$program" 2>&1)"; status=1; }
  done
  return $status
}

# The installed keyrona-devserver finds its installed seed and serves: its first stdout line is
# its address.
devserver_starts() {
  mkfifo "$work/devserver.out"
  /usr/bin/keyrona-devserver --port 0 --state-dir "$work/devserver" >"$work/devserver.out" &
  local pid=$! url=""
  read -r -t 30 url <"$work/devserver.out"
  kill "$pid" 2>/dev/null
  wait "$pid"
  echo "keyrona-devserver printed \"$url\""
  [[ "$url" == https://127.0.0.1:* ]]
}

before="$(snapshot)"

package_state() { dpkg-query -W -f='${db:Status-Status}' keyrona 2>/dev/null || true; }

check "dpkg -i installs the package" dpkg -i "$deb"
# Half installed or half configured is removed at the end too.
case "$(package_state)" in "" | not-installed) ;; *) installed=yes ;; esac
if [ "$(package_state)" = installed ]; then
  check "every program prints its version" versions_are_right
  check "the system-wide manifests name the installed host" manifests_name_the_installed_host
  check "man finds every program's page" man_pages_are_found
  check "the installed devserver finds its seed" devserver_starts
  check "installing again over it works and keeps the manifests" \
    bash -c "dpkg -i '$deb' && test -f '${kSystemManifests[0]}'"
  check "headless Chromium reaches the installed host through the system-wide manifest" \
    node "$browser_tests/installed_host_test.mjs" --extension /usr/share/keyrona/browser-extension \
    --host "$kHost" --version "$version"
  cp -r /usr/share/keyrona/browser-extension "$work/extension"
  check "dpkg -r removes the package" dpkg -r keyrona
  check "dpkg -P purges what is left of it" dpkg -P keyrona
  case "$(package_state)" in "" | not-installed) installed=no ;; esac
fi

after="$(snapshot)"
check "nothing is left behind in /usr, /etc and /opt" \
  diff <(echo "$before") <(echo "$after")
if [ -d "$work/extension" ]; then
  check "headless Chromium finds no host after the removal" \
    node "$browser_tests/installed_host_test.mjs" --extension "$work/extension" --expect absent
fi

echo "package: $passed passed, $failed failed"
[ $failed -eq 0 ] && [ $passed -gt 0 ]
