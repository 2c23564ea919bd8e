#!/usr/bin/env bash
# Runs a command in a private mount namespace whose only trusted certificate
# authority is a throwaway one made here, with a server certificate for
# localhost signed by it (ZQ2_TEST_CERT, ZQ2_TEST_CERT_KEY). The system's
# trust store outside the namespace is never touched.
#
# Inside, names are looked up at a name server on ZQ2_TEST_DNS (port 53),
# where the tests run one that never answers, to stand for a stalled DNS;
# names in /etc/hosts (localhost) resolve as before. Where the private
# resolv.conf cannot be mounted, ZQ2_TEST_DNS is left unset.
set -euo pipefail

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=ZQ-2 throwaway test CA" \
    -keyout "$work/ca.key" -out "$work/ca.pem" 2> /dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
    -keyout "$work/server.key" -out "$work/server.csr" 2> /dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$work/ext"
openssl x509 -req -days 2 -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
    -extfile "$work/ext" -out "$work/server.pem" 2> /dev/null

# A certificate directory holding only that authority, as bundle and hashed.
mkdir "$work/certs"
cp "$work/ca.pem" "$work/certs/ca-certificates.crt"
ln -s ca-certificates.crt "$work/certs/$(openssl x509 -hash -noout -in "$work/ca.pem").0"

# A resolver that asks one loopback address, once, with a short time-out.
printf 'nameserver 127.53.53.53\noptions timeout:4 attempts:1\n' > "$work/resolv.conf"

export ZQ2_TEST_CERT="$work/server.pem" ZQ2_TEST_CERT_KEY="$work/server.key"
inNamespace='mount --bind "$0" /etc/ssl/certs || exit 1
if mount --bind "$(dirname "$0")/resolv.conf" /etc/resolv.conf 2> /dev/null; then
    export ZQ2_TEST_DNS=127.53.53.53
fi
exec "$@"'

# As root a mount namespace is enough; elsewhere a user namespace gives one.
if unshare --mount --propagation private true 2> /dev/null; then
    unshare --mount --propagation private sh -c "$inNamespace" "$work/certs" "$@"
elif unshare --user --map-root-user --mount true 2> /dev/null; then
    unshare --user --map-root-user --mount --propagation private sh -c "$inNamespace" "$work/certs" "$@"
else
    # No way to trust the test CA here without touching the system: the
    # tests that need HTTPS say so and skip; the others still run.
    echo "with-test-ca.sh: no private mount namespace on this machine; HTTPS tests will be skipped" >&2
    ZQ2_NO_TEST_CA=1 "$@"
fi
