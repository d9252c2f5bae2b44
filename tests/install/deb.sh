#!/usr/bin/env bash
# Builds the Debian package with cpack and checks its contents and fields,
# and runs the programs unpacked from it (without installing it).
#   deb.sh BUILD WORKDIR DPKG_DEB
set -euo pipefail
build=$1 work=$2 dpkg_deb=$3
rm -rf "$work"
mkdir -p "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $work, found: ${debs[*]}"
deb=${debs[0]}

"$dpkg_deb" -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | sort > "$work/contents"
for path in /usr/bin/vesk2lua /usr/bin/veskpp \
            /usr/share/man/man1/vesk2lua.1 /usr/share/man/man1/veskpp.1; do
  grep -qx "$path" "$work/contents" || fail "$path is not in the package"
done
# The package configuration lies where find_package looks (lib, or lib/<arch>).
for f in veskConfig.cmake veskConfigVersion.cmake veskTargets.cmake VeskLua.cmake; do
  grep -qE "^/usr/lib(/[^/]+)?/cmake/vesk/$f\$" "$work/contents" || fail "$f is not in the package"
done
# Nothing but these directories: no build paths, nothing under /usr/local.
stray=$(grep -v -e '^/$' -e '^/usr$' -e '^/usr/bin' -e '^/usr/share$' -e '^/usr/share/man' \
                -e '^/usr/lib$' -e '^/usr/lib/cmake' -e '^/usr/share/doc' "$work/contents" || true)
[ -z "$stray" ] || fail "unexpected paths in the package: $stray"

field() { "$dpkg_deb" -f "$deb" "$1"; }
[ "$(field Package)" = vesk ] || fail "Package is $(field Package)"
[ "$(field Version)" = 0.1.1 ] || fail "Version is $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is $(field Architecture)"
[[ "$(field Maintainer)" == *"<"*"@"*">" ]] || fail "Maintainer is '$(field Maintainer)'"
[[ "$(field Depends)" == *libc6* ]] || fail "Depends is '$(field Depends)'"
[ -n "$(field Description)" ] || fail "no Description"

"$dpkg_deb" -x "$deb" "$work/root"
for program in vesk2lua veskpp; do
  version=$("$work/root/usr/bin/$program" --version 2>&1 >/dev/null)
  [ "$version" = "$program (vesk) 0.1.1" ] || fail "packaged $program --version printed: $version"
done
echo "$(basename "$deb"): contents and fields as expected"
