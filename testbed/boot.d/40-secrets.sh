# Secrets: the device key and encrypted files on the handset's flash.
say "The handset's flash file systems, with the certificate store's folders"
for fs in /flash0 /flash1; do echo "   $fs: $(findmnt -rn -o FSTYPE "$fs")"; done
find /flash0 /flash1 -mindepth 1 -type d | sort | sed 's/^/     /'

key_material=$(<"$TESTBED_BUILD/testbed/device-key.path")
say "The device key material: a root-only file, not a constant in the library"
stat -c '   %A %U %s bytes %n' "$key_material"
from=$(($(log_lines) + 1))
"$bin/secret-file" password | sed 's/^/   /'

say "A handset process keeps a secret under the device key of its file's path"
secret=/flash0/sec/usr/keys/demo.secret
"$bin/secret-file" write "$secret" "wlan psk: correct horse" | sed 's/^/   /'
echo "   the file: N and M (little-endian), then the ciphertext"
od -An -tu4 -N8 "$secret" | sed 's/^ */   N, M: /'
echo "   $(stat -c %s "$secret") bytes in all"
"$bin/secret-file" read "$secret" | sed 's/^/   /'
echo "   the same file under another spelling of its path is another key:"
"$bin/secret-file" read /flash0/sec/usr/keys/../keys/demo.secret | sed 's/^/   /' || true

say "A file encrypted in place under a pass phrase, checked with the openssl command line"
export_file=/flash0/sec/usr/misc/export.cfg
printf 'ssid=office\n' >"$export_file"
"$bin/secret-file" encrypt "$export_file" "demo phrase" | sed 's/^/   /'
sha1=$(printf %s "demo phrase" | openssl dgst -sha1 -binary | od -An -tx1 | tr -d ' \n')
md5=$(printf %s "demo phrase" | openssl dgst -md5 -binary | od -An -tx1 | tr -d ' \n')
echo "   key = SHA-1 bytes 16-17 and MD5 bytes 0-13 of the phrase, IV = SHA-1 bytes 0-15:"
tail -c +9 "$export_file" | openssl enc -d -aes-128-cbc -K "${sha1:32:4}${md5:0:28}" -iv "${sha1:0:32}" |
  od -An -c | sed 's/^/   openssl reads:/'
"$bin/secret-file" decrypt "$export_file" "wrong phrase" | sed 's/^/   /' || true
"$bin/secret-file" decrypt "$export_file" "demo phrase" | sed 's/^/   /'
echo "   back in plain text: $(cat "$export_file")"

say "A damaged header is refused before anything is read"
printf '\x17\x00\x00\x00\xff\xff\xff\xff' | dd of="$secret" bs=8 count=1 conv=notrunc status=none
"$bin/secret-file" read "$secret" | sed 's/^/   /' || true

say "The log lines"
show_log "$from"
