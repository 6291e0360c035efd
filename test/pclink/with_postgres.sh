#!/usr/bin/env bash
# Runs a command beside a PostgreSQL server of its own: a fresh cluster in a temporary
# folder (Debian's initdb and pg_ctl), listening on a Unix socket in that folder only (no
# TCP), run by an unprivileged user when the tests run as root. The command finds the
# server in DGLINK_TEST_PG (a postgresql:// URI); the server and its folder go afterwards.
#   with_postgres.sh COMMAND [ARG...]
set -euo pipefail
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bindir/initdb" ] || { echo "with_postgres: no initdb (apt-get install postgresql)" >&2; exit 1; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/dgpg.XXXXXX")
as=()
if [ "$(id -u)" -eq 0 ]; then
    # The server refuses to run as root.
    chown nobody:nogroup "$dir"
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
port=$((20000 + RANDOM % 20000))
stop() {
    "${as[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$dir"
}
trap stop EXIT
cd "$dir"
"${as[@]}" "$bindir/initdb" -D "$dir/data" -U dglink -A trust -E UTF8 --no-sync \
    >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
"${as[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -p $port" start >/dev/null ||
    { cat "$dir/server.log" >&2; exit 1; }
export DGLINK_TEST_PG="postgresql:///postgres?host=$dir&port=$port&user=dglink"
cd - >/dev/null
rc=0
"$@" || rc=$?
exit $rc
