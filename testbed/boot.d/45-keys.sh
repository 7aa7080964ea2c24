# Keys: random seeding from the handset's sources, the key pair and its key
# files, and the continuous random test.
keys=$bin/key-files
from=$(($(log_lines) + 1))

# /dev/omap_rng does not exist here: the device interposer emulates it for
# the processes started with it, and journals every call.
devices=/var/log/testbed/devices
mkdir -p "$devices"
: >"$devices/log"
: >"$devices/values"
with_rng() { LD_PRELOAD=$bin/libtestbed-devices.so ASAN_OPTIONS=verify_asan_link_order=0 "$@"; }
rng_reads() {
  awk -F'\t' '$2 == "omap_rng" { if ($3 == "read") printf "   omap_rng %s: %d bytes\n", $3, $4;
                                 else printf "   omap_rng %s: result %s, errno %s\n", $3, $4, $5 }' \
    "$devices/log"
}

say "A crypto session seeds its random object: clocks, mymacaddr, serialnum, /dev/omap_rng (twice), the kernel"
mymacaddr=00:1b:2c:3d:4e:5f serialnum=12AB34567 with_rng "$keys" random 16 | sed 's/^/   /'
rng_reads

say "Without /dev/omap_rng the session still starts, seeded from the other sources"
: >"$devices/log"
echo "omap_rng.fail.open 2" >"$devices/values"
with_rng "$keys" random 16 | sed 's/^/   /'
rng_reads
: >"$devices/values"

say "The handset's 2048-bit key pair: three key files, encrypted under the device key of each path"
base=/flash0/sec/usr/keys/phoneKey
"$keys" genkey "$base" 2048 | sed 's/^/   /'
ls -l "$base".* | awk '{ printf "   %s %6d %s\n", $1, $5, $NF }'
echo "   the openssl command line reads each file's data:"
"$keys" decrypt "$base.pub" | openssl pkey -pubin -inform DER -noout -text | head -1 | sed 's/^/   pub: /'
"$keys" decrypt "$base.pvtPKCS8" | openssl pkey -inform DER -check -noout | sed 's/^/   pvtPKCS8: /'
"$keys" decrypt "$base.pvtPKCS1" | openssl rsa -inform DER -check -noout 2>/dev/null | sed 's/^/   pvtPKCS1: /'

say "The loaded private key signs; openssl verifies with the public key file"
work=$(mktemp -d)
"$keys" decrypt "$base.pub" >"$work/pub.der"
printf 'a certificate request' | "$keys" sign "$base.pvtPKCS8" >"$work/sig"
printf 'a certificate request' | openssl dgst -sha1 -verify "$work/pub.der" -keyform DER -signature "$work/sig" |
  sed 's/^/   /'
echo "   a PKCS #1 file is no private key file for the loader:"
"$keys" load 2 "$base.pvtPKCS1" | sed 's/^/   /' || true
rm -rf "$work"

say "A generator that repeats its output: the continuous test logs, reboots (a stand-in here) and refuses"
"$keys" repeat | sed 's/^/   /' || true
echo "   /etc/preserve/rng_errors (a fingerprint, never the bytes):"
sed 's/^/     /' /etc/preserve/rng_errors
grep ' name=reboot ' /var/log/testbed/recorder.journal | while read -r line; do
  for hex in $(grep -o 'arg=[0-9a-f]*' <<<"$line" | cut -d= -f2); do
    echo "   reboot ran with: $(printf '%b' "$(sed 's/../\\x&/g' <<<"$hex")")"
  done
done

say "The log lines"
show_log "$from"
