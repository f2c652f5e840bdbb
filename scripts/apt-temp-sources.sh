# Sourced by the set-up: apt commands against extra sources that live only in
# a scratch apt configuration, so the machine's own apt sources never change.
#
#   apt_temp_sources TYPE COMPONENTS -- APT-GET-ARGS...
#
# writes TYPE lines ("deb" or "deb-src") for every Debian source of the
# machine (one-line sources.list and deb822 .sources files alike) with the
# given COMPONENTS ("main", "main non-free"), runs `apt-get update` for them
# alone into a scratch lists folder, then `apt-get APT-GET-ARGS...` with the
# same configuration, and removes the scratch folder whatever happens.
# "install" runs as root (through sudo when needed); the rest as the caller.

apt_temp_debian_sources() {
  local type=$1 comps=$2
  {
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      awk -v type="$type" -v comps="$comps" '
        $1 == "deb" {
          i = 2
          opts = ""
          if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) { opts = opts $i " "; i++ } opts = opts $i " "; i++ }
          if (i + 1 <= NF) printf "%s %s%s %s %s\n", type, opts, $i, $(i + 1), comps
        }' "$f"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk -v type="$type" -v comps="$comps" '
        function flush() {
          if (types ~ /(^|[[:space:]])deb([[:space:]]|$)/ && enabled != "no" && uris != "" && suites != "") {
            n = split(uris, u, /[[:space:]]+/); m = split(suites, s, /[[:space:]]+/)
            for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) if (u[i] != "" && s[j] != "")
              printf "%s %s%s %s %s\n", type, (signed != "" ? "[signed-by=" signed "] " : ""), u[i], s[j], comps
          }
          types = uris = suites = signed = enabled = ""
        }
        /^[[:space:]]*$/ { flush(); next }
        /^#/ { next }
        /^Types:/ { sub(/^Types:[[:space:]]*/, ""); types = $0 }
        /^URIs:/ { sub(/^URIs:[[:space:]]*/, ""); uris = $0 }
        /^Suites:/ { sub(/^Suites:[[:space:]]*/, ""); suites = $0 }
        /^Signed-By:/ { sub(/^Signed-By:[[:space:]]*/, ""); signed = $0 }
        /^Enabled:/ { sub(/^Enabled:[[:space:]]*/, ""); enabled = $0 }
        END { flush() }
      ' "$f"
    done
  } | grep -E 'debian' | sort -u
}

apt_temp_sources() {
  local type=$1 comps=$2
  shift 2
  [ "${1-}" = "--" ] && shift
  (
    set -euo pipefail
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/veskzip-apt.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
    chmod 0755 "$scratch"
    mkdir -p "$scratch/sources.list.d" "$scratch/lists/partial" "$scratch/cache/archives/partial"
    apt_temp_debian_sources "$type" "$comps" > "$scratch/sources.list"
    if [ ! -s "$scratch/sources.list" ]; then
      echo "setup: no Debian apt source found to derive '$type $comps' entries from" >&2
      exit 1
    fi
    opts=(-o "Dir::Etc::sourcelist=$scratch/sources.list" -o "Dir::Etc::sourceparts=$scratch/sources.list.d"
      -o "Dir::State::Lists=$scratch/lists" -o "Dir::Cache=$scratch/cache" -o "APT::Sandbox::User=root")
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
      # As a user, apt cannot drop to its sandbox account; it needs root only to install.
      opts+=(-o "Debug::NoLocking=1")
      [ "${1-}" = "install" ] && sudo=(sudo)
    fi
    "${sudo[@]}" apt-get -qq "${opts[@]}" update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -qq "${opts[@]}" "$@"
  )
}
