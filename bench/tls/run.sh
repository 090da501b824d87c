#!/usr/bin/env bash
# FTPS bulk transfers, kobix-serverd against vsftpd (ssl_enable=YES), both with the same P-256
# self-signed certificate, interleaved in one run: RETR and STOR of 1 GiB over explicit TLS with
# PROT P. vsftpd listens on VSFTPD_PORT (default 21999) with passive ports 21900-21989;
# kobix-serverd takes a free port.
# Usage: bench/tls/run.sh PATH-TO-KOBIX-SERVERD [RUNS]   (prints a markdown table)
set -eu
SERVERD=${1:?usage: run.sh PATH-TO-KOBIX-SERVERD [RUNS]}
RUNS=${2:-5}
CLIENT_KIND=${CLIENT_KIND:-curl}   # curl, or python (ftplib)
HERE=$(cd "$(dirname "$0")" && pwd)
PEERS=${PEERS:-/work/shared/bench/peers}
CLIENT=(python3 "$HERE/ftps_client.py" --client "$CLIENT_KIND")

WORK=$(mktemp -d); chmod 755 "$WORK"
KOBIX_PID=; VSFTPD_PID=
cleanup() {
  [ -n "$KOBIX_PID" ] && { kill "$KOBIX_PID" 2>/dev/null; wait "$KOBIX_PID" 2>/dev/null; }
  [ -n "$VSFTPD_PID" ] && "$PEERS/stop.sh" "$VSFTPD_PID" >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/data/upload" "$WORK/config"; chmod 755 "$WORK/data"; chmod 777 "$WORK/data/upload"
head -c $((1024 << 20)) /dev/urandom >"$WORK/data/big.bin"; chmod 644 "$WORK/data/big.bin"
head -c $((1024 << 20)) /dev/urandom >"$WORK/upload.bin"
cat "$WORK/data/big.bin" "$WORK/upload.bin" >/dev/null  # into the page cache

# kobix-serverd first: it makes the self-signed P-256 pair that vsftpd then uses too.
XDG_CONFIG_HOME="$WORK/config" BENCH_PW=bench "$SERVERD" --port 0 --folder "D=$WORK/data" --read-write \
  --user bench --password-env BENCH_PW --max-users 0 --tls explicit --quiet >"$WORK/kobix.out" 2>&1 &
KOBIX_PID=$!
for _ in $(seq 50); do grep -q '^Listening' "$WORK/kobix.out" && break; sleep 0.1; done
KOBIX_PORT=$(sed -n 's/^Listening on 0\.0\.0\.0:\([0-9]*\).*/\1/p' "$WORK/kobix.out")
[ -n "$KOBIX_PORT" ] || { echo "kobix-serverd did not start"; cat "$WORK/kobix.out"; exit 1; }
CERT="$WORK/config/KOBIXServer/tls-certificate.pem"; KEY="$WORK/config/KOBIXServer/tls-key.pem"

VSFTPD_PID=$(VSFTPD_EXTRA="ssl_enable=YES
allow_anon_ssl=YES
force_anon_logins_ssl=YES
force_anon_data_ssl=YES
require_ssl_reuse=YES
ssl_ciphers=HIGH
rsa_cert_file=$CERT
rsa_private_key_file=$KEY" "$PEERS/vsftpd.sh" start --port "${VSFTPD_PORT:-21999}" --dir "$WORK/data" --pasv 21900-21989)

declare -A RESULTS
for run in $(seq "$RUNS"); do
  for server in kobix vsftpd; do
    if [ $server = kobix ]; then
      args=(--port "$KOBIX_PORT" --user bench --password bench --server-pid "$KOBIX_PID"); dir=/D
    else
      args=(--port "${VSFTPD_PORT:-21999}" --user anonymous --password x@y --server-pid "$VSFTPD_PID"); dir=
    fi
    for op in retr stor; do
      path=$dir/big.bin; [ $op = stor ] && path=$dir/upload/up.bin
      line=$(timeout 300 "${CLIENT[@]}" "${args[@]}" --op $op --path "$path" --file "$WORK/upload.bin")
      RESULTS[$server.$op]+="${line#* }"$'\n'
    done
  done
done

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)] " (" a[1] "–" a[NR] ")"}'; }
echo "client: $CLIENT_KIND, $RUNS runs, medians (min–max)"
echo
echo "| workload | kobix-serverd MB/s | vsftpd MB/s | kobix server CPU s/GiB | vsftpd server CPU s/GiB |"
echo "|---|---|---|---|---|"
for op in retr stor; do
  k=${RESULTS[kobix.$op]}; v=${RESULTS[vsftpd.$op]}
  echo "| ${op^^} 1 GiB over TLS | $(cut -d' ' -f1 <<<"$k" | grep . | median) | $(cut -d' ' -f1 <<<"$v" | grep . | median) |" \
       "$(cut -d' ' -f2 <<<"$k" | grep . | median) | $(cut -d' ' -f2 <<<"$v" | grep . | median) |"
done
