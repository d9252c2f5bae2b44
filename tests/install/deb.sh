#!/usr/bin/env bash
# Builds the Debian package with cpack and checks its contents and fields,
# runs the programs unpacked from it, has lintian check it (no error, no
# warning), and installs and removes it in a throwaway root (dpkg --root).
# LINK is how the programs are linked (static or dynamic): static ones
# depend on no package.
#   deb.sh BUILD WORKDIR DPKG_DEB LINK LINTIAN
set -euo pipefail
build=$1 work=$2 dpkg_deb=$3 link=$4 lintian=${5:-}
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $work, found: ${debs[*]}"
deb=${debs[0]}

"$dpkg_deb" -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | sort > "$work/contents"
for path in /usr/bin/vesk2lua /usr/bin/veskpp \
            /usr/share/man/man1/vesk2lua.1.gz /usr/share/man/man1/veskpp.1.gz /usr/share/man/man5/vesk.5.gz \
            /usr/share/doc/vesk/copyright /usr/share/doc/vesk/changelog.gz \
            /usr/share/vim/vimfiles/syntax/vesk.vim /usr/share/vim/vimfiles/ftdetect/vesk.vim \
            /usr/share/vim/vimfiles/compiler/vesk.vim /usr/share/vesk/textmate/vesk.tmLanguage.json \
            /usr/share/bash-completion/completions/veskpp /usr/share/bash-completion/completions/vesk2lua \
            /usr/share/zsh/vendor-completions/_vesk; do
  grep -qx "$path" "$work/contents" || fail "$path is not in the package"
done
# The package configuration lies where find_package looks (lib, or lib/<arch>).
for f in veskConfig.cmake veskConfigVersion.cmake veskTargets.cmake VeskLua.cmake; do
  grep -qE "^/usr/lib(/[^/]+)?/cmake/vesk/$f\$" "$work/contents" || fail "$f is not in the package"
done
# Nothing but these directories: no build paths, nothing under /usr/local.
stray=$(grep -v -e '^/$' -e '^/usr$' -e '^/usr/bin' -e '^/usr/share$' -e '^/usr/share/man' \
                -e '^/usr/lib$' -e '^/usr/lib/cmake' -e '^/usr/share/doc' -e '^/usr/share/vim' \
                -e '^/usr/share/vesk' -e '^/usr/share/bash-completion' -e '^/usr/share/zsh' \
                -e '^/usr/share/lintian' \
                "$work/contents" || true)
[ -z "$stray" ] || fail "unexpected paths in the package: $stray"

field() { "$dpkg_deb" -f "$deb" "$1"; }
[ "$(field Package)" = vesk ] || fail "Package is $(field Package)"
[ "$(field Version)" = 0.1.1 ] || fail "Version is $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is $(field Architecture)"
[[ "$(field Maintainer)" == *"<"*"@"*">" ]] || fail "Maintainer is '$(field Maintainer)'"
if [ "$link" = static ]; then
  [ -z "$(field Depends)" ] || fail "Depends of static programs is '$(field Depends)'"
  grep -qx /usr/share/lintian/overrides/vesk "$work/contents" || fail "the lintian overrides are not in the package"
else
  [[ "$(field Depends)" == *libc6* ]] || fail "Depends is '$(field Depends)'"
  ! grep -q /usr/share/lintian "$work/contents" || fail "the package of dynamic programs has lintian overrides"
fi
[ -n "$(field Description)" ] || fail "no Description"

"$dpkg_deb" -x "$deb" "$work/root"
for program in vesk2lua veskpp; do
  version=$("$work/root/usr/bin/$program" --version 2>&1 >/dev/null)
  [ "$version" = "$program (vesk) 0.1.1" ] || fail "packaged $program --version printed: $version"
done
grep -q '^License: Expat$' "$work/root/usr/share/doc/vesk/copyright" || fail "the copyright file names no licence"
grep -q 'Permission is hereby granted' "$work/root/usr/share/doc/vesk/copyright" \
  || fail "the copyright file lacks the licence text"
zcat "$work/root/usr/share/doc/vesk/changelog.gz" | sed -n 1p | grep '^vesk (0\.1\.1) ' >/dev/null \
  || fail "the changelog does not begin with this version"
echo "$(basename "$deb"): contents and fields as expected"

# lintian: every error and warning fails (informational tags are allowed).
[ -n "$lintian" ] && [ -x "$lintian" ] || fail "lintian is not installed (scripts/deps.sh test installs it)"
"$lintian" --no-cfg --fail-on error,warning "$deb" > "$work/lintian.log" 2>&1 \
  || { cat "$work/lintian.log" >&2; fail "lintian found errors or warnings"; }
echo "lintian: no error, no warning"

# Install and remove in a throwaway root with a dpkg database of its own; the
# root holds no libc, so the dependencies are not checked.
root=$work/dpkg-root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: > "$root/var/lib/dpkg/status"
dpkg_root() { dpkg --root="$root" --log=/dev/null --force-depends --force-not-root "$@"; }
dpkg_root -i "$deb" > "$work/dpkg-install.log" 2>&1 || { cat "$work/dpkg-install.log" >&2; fail "dpkg -i failed"; }
[ "$(dpkg-query --root="$root" -W -f='${Status}' vesk)" = "install ok installed" ] || fail "vesk is not installed"
while read -r path; do
  [ -e "$root$path" ] || fail "$path is not installed"
done < <(grep -v -e '^/$' "$work/contents")
dpkg_root --purge vesk > "$work/dpkg-purge.log" 2>&1 || { cat "$work/dpkg-purge.log" >&2; fail "dpkg --purge failed"; }
left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/*')
[ -z "$left" ] || fail "left behind after dpkg --purge: $left"
echo "installed into a throwaway root and purged without a trace"
