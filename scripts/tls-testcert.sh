#!/usr/bin/env bash
# Makes a throw-away certificate authority and a server certificate signed by
# it, for trying TLS on one machine:  scripts/tls-testcert.sh DIR [NAME...]
#   DIR/ca.pem, DIR/ca.key          the authority (give ca.pem to the clients)
#   DIR/server.pem, DIR/server.key  the server's certificate and key
#   DIR/server-chain.pem            certificate + key in one file (HAProxy's "crt")
# NAMEs are the host names the certificate is for (default: localhost);
# 127.0.0.1 and ::1 are always in it. Never use these files for real.
set -euo pipefail
dir=${1:?usage: tls-testcert.sh DIR [NAME...]}
shift
names=("${@:-localhost}")
mkdir -p "$dir"
cd "$dir"
san="IP:127.0.0.1,IP:::1"
for n in "${names[@]}"; do san="DNS:$n,$san"; done
ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
openssl req -x509 "${ec[@]}" -keyout ca.key -out ca.pem -days 30 -subj "/CN=Kolvar Test CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req "${ec[@]}" -keyout server.key -out server.csr -subj "/CN=${names[0]}" 2>/dev/null
printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' "$san" > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 30 \
  -extfile server.ext 2>/dev/null
cat server.pem server.key > server-chain.pem
rm -f server.csr server.ext ca.srl
chmod 600 ca.key server.key server-chain.pem
