# The certificate request job: the user key pair and its PKCS #10 request,
# checked with the openssl command line; the certificate-generation mark
# around the job; a refusal and a job without its extension file.
csr=$bin/csr-job
request=/flash0/sec/usr/misc/phone.csr
extensions=/flash1/zantCert/misc/phone_extn.ber
from=$(($(log_lines) + 1))
events_from=$(($(wc -l <"$evmgr_journal") + 1))
# The job's session seeds from /dev/omap_rng, which the device interposer
# emulates (45-keys.sh).
job() { with_rng "$csr" "$@" | grep -v '^Hello from RSA_InitRandomLinux' | sed 's/^/   /'; }
files() {
  for f in /flash0/sec/usr/keys/phoneKey.pub /flash0/sec/usr/keys/phoneKey.pvtPKCS8 \
    /flash0/sec/usr/keys/phoneKey.pvtPKCS1 "$request"; do
    if [[ -e $f ]]; then stat -c '   %A %5s bytes %n' "$f"; else echo "   (no $f)"; fi
  done
}

say "The extension request manufacturing left in $extensions (openssl asn1parse)"
openssl asn1parse -inform DER -in "$extensions" -i | sed 's/^/   /'

say "A handset process asks for the key pair and a request: 2048 bits, a subject of seven attributes"
job request 2048 C=US ST=Texas L=Plano O="Handset Works" OU="Voice (R+D)" \
  emailAddress=phone-0042@example.com CN="handset 0042"
files
echo "   the PEM file, its line ends shown (\$ ends a line, ^M is the \\r before it):"
cat -A "$request" | sed -n '1,2p;$p' | sed 's/^/     /'
echo "   $(($(wc -l <"$request") - 2)) base64 lines, each of 64 characters but the last"

say "openssl req -verify -text reads the request (the modulus and the signature left out)"
openssl req -verify -text -noout -in "$request" 2>&1 | grep -Ev '^ +([0-9a-f]{2}:)+[0-9a-f]{0,2}$' |
  sed 's/^/   /'
echo "   its public key is the key pair's, as the encrypted phoneKey.pub holds it:"
if cmp -s <(openssl req -in "$request" -pubkey -noout | openssl pkey -pubin -outform DER) \
  <("$bin/key-files" decrypt /flash0/sec/usr/keys/phoneKey.pub); then
  echo "   the same key"
else
  echo "   A DIFFERENT KEY"
fi
"$csr" complete | sed 's/^/   /' || true

say "A refusal: an ampersand in O, which a PrintableString cannot carry"
job request 2048 C=US O="Smith & Sons" CN="handset 0042" || true
echo "   the earlier request is gone, the key files are the earlier job's:"
files

say "Without the extension file the new key pair is written and no request is left"
mv "$extensions" "$extensions.away"
job request 512 C=US CN="handset 0042" || true
mv "$extensions.away" "$extensions"
files
"$csr" show | sed 's/^/   /' || true

say "What the event manager read: the certificate-generation mark (class 64, code 26, the mask) set and cleared by each job"
tail -n +"$events_from" "$evmgr_journal" | grep '^event class=64 ' |
  sed -E 's/^event class=([0-9]+) count=([0-9]+) words=([^ ]*).*/   class \1, \2 words: \3/'

say "The log lines"
show_log "$from"
