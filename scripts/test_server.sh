#!/usr/bin/env bash
# A private PostgreSQL server for the tests, listening only on a Unix socket
# in its own folder, run as an unprivileged user (initdb refuses root).
#   test_server.sh start FOLDER   prints the URI of its database "tarvello",
#                                 owned by the role "tarvello" (no superuser);
#                                 the role "tarvello_clave" logs in with the
#                                 password "clave"
#   test_server.sh stop FOLDER
#   test_server.sh restart FOLDER
# Fails loudly when the server cannot start. With TARVELLO_PG_PUERTO=PORT
# it also listens on 127.0.0.1:PORT, for the benchmarks over loopback TCP;
# TARVELLO_PG_FSYNC=on makes it sync its commits to disk as a shop's server
# does (the tests do without).
set -euo pipefail
action=$1
folder=$2
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
data="$folder/datos"

as_owner() {  # runs a command as the server's owner
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

start() {
  as_owner "$bin/pg_ctl" -D "$data" -l "$folder/server.log" -w -t 60 \
    -o "-c listen_addresses='${TARVELLO_PG_PUERTO:+127.0.0.1}' -c port=${TARVELLO_PG_PUERTO:-5432} \
        -c unix_socket_directories='$folder' -c fsync=${TARVELLO_PG_FSYNC:-off} -c max_connections=200" \
    start >/dev/null || {
    echo "test_server.sh: the PostgreSQL server did not start; its log:" >&2
    cat "$folder/server.log" >&2 || true
    exit 1
  }
}

case "$action" in
  start)
    mkdir -p "$folder"
    chmod 755 "$folder"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$folder"
    if ! as_owner "$bin/initdb" -D "$data" -E UTF8 --locale=C.UTF-8 --auth=trust -U postgres \
      >"$folder/initdb.log" 2>&1; then
      echo "test_server.sh: initdb failed; its log:" >&2
      cat "$folder/initdb.log" >&2
      exit 1
    fi
    # The role tarvello_clave must give its password "clave", as a shop's would.
    sed -i '1i local all tarvello_clave scram-sha-256' "$data/pg_hba.conf"
    start
    as_owner "$bin/psql" -q -h "$folder" -p "${TARVELLO_PG_PUERTO:-5432}" -U postgres -d postgres -v ON_ERROR_STOP=1 \
      -c "CREATE ROLE tarvello LOGIN" -c "CREATE DATABASE tarvello OWNER tarvello ENCODING 'UTF8'" \
      -c "CREATE ROLE tarvello_clave LOGIN PASSWORD 'clave'" >/dev/null
    echo "postgresql:///tarvello?host=$folder&user=tarvello${TARVELLO_PG_PUERTO:+&port=$TARVELLO_PG_PUERTO}"
    ;;
  stop)
    as_owner "$bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
    ;;
  restart)
    start
    ;;
  *)
    echo "test_server.sh: unknown action $action" >&2
    exit 2
    ;;
esac
