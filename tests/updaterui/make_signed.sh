#!/usr/bin/env bash
# Signed copies of a program for the publisher check, in OUT_DIR:
#   good.exe        code-signing certificate of PUBLISHER from the trusted test CA
#   unsigned.exe    no signature
#   tampered.exe    good.exe with one byte changed after signing
#   foreign.exe     PUBLISHER, but from a CA nobody trusts
#   wrongpub.exe    another publisher from the trusted test CA
#   expired.exe     PUBLISHER, certificate long expired, no time stamp
#   serverauth.exe  PUBLISHER, certificate for server authentication only
#   make_signed.sh OUT_DIR CERT_DIR PROGRAM.exe PUBLISHER
set -euo pipefail
out=$1 certs=$(realpath "$2") prog=$(realpath "$3") publisher=$4
mkdir -p "$out"
cd "$out"
rm -rf db && mkdir db && : > db/index.txt && echo 2000 > db/serial
cat > ca.cnf <<X
[ca]
default_ca = test
[test]
dir = .
database = db/index.txt
serial = db/serial
new_certs_dir = db
default_md = sha256
policy = any
copy_extensions = none
unique_subject = no
[any]
commonName = supplied
[code]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
[server]
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
X
# signer NAME CA SUBJECT_CN EXTENSIONS [START END]
signer() {
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$3" 2>/dev/null
  local dates=(-days 825)
  if [ $# -ge 6 ]; then dates=(-startdate "$5" -enddate "$6"); fi
  openssl ca -batch -config ca.cnf -cert "$certs/$2.crt" -keyfile "$certs/$2.key" -extensions "$4" "${dates[@]}" \
    -in "$1.csr" -out "$1.crt" >/dev/null 2>&1
  rm -f "$1.exe"
  osslsigncode sign -certs "$1.crt" -key "$1.key" -h sha256 -in "$prog" -out "$1.exe" >/dev/null
}
signer good ca "$publisher" code
signer foreign otherca "$publisher" code
signer wrongpub ca "Someone Else Ltd." code
signer expired ca "$publisher" code 20200101000000Z 20210101000000Z
signer serverauth ca "$publisher" server
cp "$prog" unsigned.exe
cp good.exe tampered.exe
# One byte in the middle of the code changes, the signature stays.
size=$(stat -c %s tampered.exe)
printf '\x5a' | dd of=tampered.exe bs=1 seek=$((size / 3)) conv=notrunc 2>/dev/null
rm -f ./*.csr
