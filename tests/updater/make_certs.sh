#!/usr/bin/env bash
# Makes the test certificates of the fake update server in OUT_DIR:
#   ca.crt                  the test CA that the run's prefix trusts
#   good.crt/.key           localhost, signed by the test CA
#   untrusted.crt/.key      localhost, signed by a CA nobody trusts
#   wronghost.crt/.key      another host name, signed by the test CA
#   expired.crt/.key        localhost, signed by the test CA, validity long over
# None carries CRL, OCSP or AIA addresses.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
if [ -f expired.crt ] && [ -f good.crt ]; then exit 0; fi
rm -rf ca-db && mkdir -p ca-db && : > ca-db/index.txt && echo 1000 > ca-db/serial

make_ca() {  # name subject
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.crt" -days 3650 -subj "$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
make_ca ca "/CN=Veltrano Update Test CA"
make_ca otherca "/CN=Untrusted Test CA"

cat > leaf.ext <<'X'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=@alt
[alt]
X

leaf() {  # name ca host
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$3" 2>/dev/null
  { cat leaf.ext; echo "DNS.1=$3"; } > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.crt" -CAkey "$2.key" -set_serial "$RANDOM$RANDOM" -days 825 \
    -extfile "$1.ext" -out "$1.crt" 2>/dev/null
}
leaf good ca localhost
leaf untrusted otherca localhost
leaf wronghost ca wrong.host.invalid

# The expired one through "openssl ca", which takes explicit dates.
cat > ca.cnf <<X
[ca]
default_ca = test
[test]
dir = .
database = ca-db/index.txt
serial = ca-db/serial
new_certs_dir = ca-db
certificate = ca.crt
private_key = ca.key
default_md = sha256
policy = any
copy_extensions = none
unique_subject = no
[any]
commonName = supplied
[ext]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost
X
openssl req -newkey rsa:2048 -nodes -keyout expired.key -out expired.csr -subj "/CN=localhost" 2>/dev/null
openssl ca -batch -config ca.cnf -extensions ext -startdate 20200101000000Z -enddate 20210101000000Z \
  -in expired.csr -out expired.crt >/dev/null 2>&1
rm -f ./*.csr ./*.ext
