#!/usr/bin/env bash
# Fetches Debian source packages into a cache folder, by package name, through a private APT
# configuration whose sources are the system's own turned from `deb` into `deb-src`. Nothing in
# /etc/apt changes. Each package is fetched at the version of the given installed binary package,
# so that the browser build compiles exactly the code the native build links.
#   web/fetch-sources.sh CACHE-DIR BINARY-PACKAGE...
# Leaves CACHE-DIR/src/<source-package>/ unpacked; a package already there is not fetched again.
set -euo pipefail
cache=$1
shift
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

# What to fetch: the source package and version behind each installed binary package.
declare -a wanted=()
for binary in "$@"; do
  line=$(dpkg-query -W -f='${source:Package} ${source:Version}' "$binary")
  name=${line% *}
  version=${line#* }
  [ -f "$cache/src/$name/.fetched" ] && [ "$(cat "$cache/src/$name/.fetched")" = "$version" ] &&
    continue
  wanted+=("$name=$version")
done
[ ${#wanted[@]} -eq 0 ] && exit 0

apt_dir=$cache/apt
: # keep
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/archives/partial"
eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
# One-line entries: "deb [options] URI suite components" becomes "deb-src ...".
if [ -f "$list" ]; then
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list" >"$apt_dir/sources.list"
else
  : >"$apt_dir/sources.list"
fi
for f in "$parts"/*.list; do
  [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$apt_dir/sources.list"
done
# deb822 entries: the Types field says which kinds the stanza stands for.
for f in "$parts"/*.sources; do
  [ -f "$f" ] && sed 's/^Types:.*$/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
done

cat >"$apt_dir/apt.conf" <<CONF
Dir::Etc::sourcelist "$apt_dir/sources.list";
Dir::Etc::sourceparts "$apt_dir/sources.list.d";
Dir::State "$apt_dir";
Dir::State::lists "$apt_dir/lists";
Dir::Cache "$apt_dir";
Dir::Cache::archives "$apt_dir/archives";
Dir::Cache::srcpkgcache "";
Dir::Cache::pkgcache "";
CONF
# Downloads as the calling user: the private folders belong to it.
[ "$(id -u)" -eq 0 ] || echo 'APT::Sandbox::User "";' >>"$apt_dir/apt.conf"
export APT_CONFIG=$apt_dir/apt.conf

echo "Fetching Debian sources: ${wanted[*]}"
apt-get -qq update
mkdir -p "$cache/src"
work=$(mktemp -d "$cache/fetch.XXXXXX")
trap 'rm -rf "$work" "$apt_dir"' EXIT
# As root, apt downloads as its own unprivileged user, which must be able to write here.
[ "$(id -u)" -ne 0 ] || ! id _apt >/dev/null 2>&1 || chown _apt "$work"
for entry in "${wanted[@]}"; do
  name=${entry%=*}
  version=${entry#*=}
  # The mirror may have moved on from the installed revision (a security update): then the
  # newest other revision it can deliver.
  if ! (cd "$work" && apt-get -qq source "$entry" >/dev/null 2>&1); then
    fetched=
    for v in $(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | sort -rV); do
      if (cd "$work" && apt-get -qq source "$name=$v" >/dev/null 2>&1); then
        fetched=$v
        break
      fi
    done
    [ -n "$fetched" ] || { echo "fetch-sources: cannot fetch the source of $name" >&2; exit 1; }
    echo "fetch-sources: $name $version is not offered; took $fetched" >&2
  fi
  dir=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$name-*" | head -n 1)
  [ -n "$dir" ] || { echo "fetch-sources: $name did not unpack" >&2; exit 1; }
  rm -rf "${cache:?}/src/$name"
  mv "$dir" "$cache/src/$name"
  echo "$version" >"$cache/src/$name/.fetched"
  rm -rf "${work:?}"/*
done
