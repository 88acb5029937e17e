#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt that are not installed yet.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
list=${1:-$here/packages.txt}

missing=()
while read -r pkg; do
  pkg=${pkg%%#*}; pkg=$(echo "$pkg" | tr -d '[:space:]')
  [ -n "$pkg" ] || continue
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done < "$list"

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # A PostgreSQL server package creates and starts a system cluster "main" on its first install. The
  # tests start a private server of their own (scripts/run-tests.sh), so postgresql-common is installed
  # first and told not to create one, unless its settings already say otherwise.
  if printf '%s\n' "${missing[@]}" | grep -Eqx 'postgresql-[0-9]+'; then
    conf=/etc/postgresql-common/createcluster.conf
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends postgresql-common
    if ! grep -Eq '^[[:space:]]*create_main_cluster[[:space:]]*=' "$conf"; then
      echo "create_main_cluster = false" | $sudo tee -a "$conf" >/dev/null
      echo "Set create_main_cluster = false in $conf"
    fi
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
