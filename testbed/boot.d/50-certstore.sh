# The certificate store: the handset's certificate from a CA of the openssl
# command line installed with its PKCS #12 file, what is refused, the
# authentication-server CA list, the MIC set's PKCS #12 file and the
# manufacturing exports.
store=$bin/cert-store
work=$(mktemp -d)
mark() { from=$(($(log_lines) + 1)); }
quiet() { "$@" >/dev/null 2>&1; }
# What the store's calls print, without CopyFile's "ret=" lines and the
# session's greeting.
tidy() { grep -v -e '^ret=' -e '^Hello from RSA_InitRandomLinux' | sed "s/^/${1-   }/"; }
files_of() { find "$@" -type f | sort | xargs -r sha256sum | cut -c1-16,65-; }

# A CA the handset does not know yet, and one more that signed nothing here.
quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/ca.key" -out "$work/ca.pem" \
  -subj "/C=US/O=Velto/CN=Velto Enterprise CA" -days 3650 -addext basicConstraints=critical,CA:true
openssl x509 -in "$work/ca.pem" -outform DER -out "$work/ca.cer"
quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/other.key" -out "$work/other.pem" \
  -subj "/CN=Some Other CA" -days 3650
openssl x509 -in "$work/other.pem" -outform DER -out "$work/other.cer"

say "The request job makes the handset's key pair and request; a CA of the openssl command line signs it"
with_rng "$bin/csr-job" request 2048 C=US ST=Texas L=Austin O=Velto OU=Handsets CN=handset-0042 |
  tidy
: >/flash0/sec/usr/misc/CERT_INSTALL_PENDING
quiet openssl x509 -req -in /flash0/sec/usr/misc/phone.csr -CA "$work/ca.pem" -CAkey "$work/ca.key" \
  -CAcreateserial -days 730 -outform DER -out "$work/phone.cer"
echo "   waiting: $(ls /flash0/sec/usr/misc | tr '\n' ' ')"
"$bin/csr-job" complete | sed 's/^/   /' || true

mark
say "Installed: checked against the CA and the handset's own key, then the PKCS #12 file and the copies"
"$store" import-signed "$work/phone.cer" "$work/ca.cer" | tidy
find /flash0/sec/usr -type f | sort | sed 's/^/     /'
"$store" details 2 | tidy
echo "   the PKCS #12 file as the openssl command line reads it with the device password:"
"$store" pkcs12 /flash0/sec/usr/keys/phoneKey.pfx /flash0/sec/usr/keys/phoneKey.pub | tidy
"$bin/csr-job" complete | sed 's/^/   /' || true

show_log "$from"

mark
say "Refused, and the store stays as it was: another key's certificate, another CA, a damaged file"
quiet openssl req -new -newkey rsa:2048 -nodes -keyout "$work/foreign.key" -out "$work/foreign.csr" \
  -subj "/CN=handset-0042"
quiet openssl x509 -req -in "$work/foreign.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
  -CAcreateserial -days 730 -outform DER -out "$work/foreign.cer"
head -c 400 "$work/phone.cer" >"$work/truncated.cer"
before=$(files_of /flash0/sec/usr)
for pair in "foreign.cer ca.cer" "phone.cer other.cer" "truncated.cer ca.cer"; do
  read -r cert ca <<<"$pair"
  echo "   $cert with $ca:"
  "$store" import-signed "$work/$cert" "$work/$ca" | tidy '     ' || true
done
[[ $(files_of /flash0/sec/usr) == "$before" ]] && echo "   every file of the store is as it was"

show_log "$from"

say "The authentication-server CAs: ids one above the highest, ten at most"
for n in $(seq 1 11); do
  [[ $n == 11 ]] && mark
  quiet openssl req -x509 -key "$work/ca.key" -subj "/CN=RADIUS CA $n" -days 365 -outform DER \
    -out "$work/auth$n.cer"
  printf '   import %2d: ' "$n"
  "$store" import-auth "$work/auth$n.cer" | tidy '' || true
done
ls /flash0/sec/misc | tr '\n' ' ' | sed 's/^/   /;s/$/\n/'
show_log "$from"
"$store" delete-auth 3 | tidy
echo "   after deleting id 3, the next import takes id 10 (the gap stays):"
"$store" import-auth "$work/auth11.cer" | tidy
"$store" auth-list | tidy

mark
say "The MIC set as a PKCS #12 file: a root, its intermediate CA, the MIC certificate and key"
quiet openssl req -new -newkey rsa:2048 -nodes -keyout "$work/mic_ca.key" -out "$work/mic_ca.csr" \
  -subj "/C=US/O=Velto/CN=Velto MIC CA"
printf 'basicConstraints=critical,CA:true\n' >"$work/ca.ext"
quiet openssl x509 -req -in "$work/mic_ca.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" \
  -CAcreateserial -days 3650 -extfile "$work/ca.ext" -out "$work/mic_ca.pem"
quiet openssl req -new -newkey rsa:2048 -nodes -keyout "$work/mic.key" -out "$work/mic.csr" \
  -subj "/C=US/O=Velto/CN=MIC handset-0042"
quiet openssl x509 -req -in "$work/mic.csr" -CA "$work/mic_ca.pem" -CAkey "$work/mic_ca.key" \
  -CAcreateserial -days 3650 -outform DER -out /flash0/sec/mic/certs/phone.cer
openssl x509 -in "$work/mic_ca.pem" -outform DER -out /flash0/sec/mic/certs/mic_ca.cer
cp "$work/ca.cer" /flash0/sec/mic/certs/root.cer
openssl pkcs8 -topk8 -nocrypt -in "$work/mic.key" -outform DER -out "$work/mic.der"
"$store" put-key "$work/mic.der" /flash1/zantCert/keys/phoneKey.pvtPKCS8 | tidy
openssl pkey -in "$work/mic.key" -pubout -outform DER -out "$work/mic.pub"
"$store" put-key "$work/mic.pub" "$work/mic.pub.enc" >/dev/null
rm -f "$work/mic.der" "$work/mic.key"
"$store" mic | tidy
"$store" pkcs12 /flash0/sec/mic/keys/phoneKey.pfx "$work/mic.pub.enc" | tidy
echo "   a second conversion keeps the file:"
"$store" mic | tidy

show_log "$from"

mark
say "The manufacturing CA and root offered for export, before and after they are in /htdocs"
"$store" mfg | tidy || true
mkdir -p /htdocs
cp "$work/mic_ca.pem" /htdocs/veltoCA.cer
cp "$work/ca.cer" /htdocs/veltoRoot.cer
"$store" mfg | tidy

show_log "$from"
rm -rf "$work"
