# Text conversion, the application and DSP-driver timers, the network utilities and the FIPS status.
util=$bin/util-client
from=$(($(log_lines) + 1))

say "Text to UTF-8 with the character-set tables in /usr/share/graphics (made from the C library's iconv data)"
ls -l /usr/share/graphics | awk 'NR > 1 { printf "   %-14s %6d bytes\n", $9, $5 }'
"$util" utf8 0 4a6f73e9 | sed 's/^/   Latin-1:   /'
"$util" utf8 1 b182a0 | sed 's/^/   Shift-JIS: /'
"$util" utf8 5 d6d0cec4 | sed 's/^/   GB2312:    /'
"$util" utf8 6 a4a4a4e5 | sed 's/^/   Big5:      /'
"$util" utf8 7 c7d1b1db | sed 's/^/   KS C 5601: /'
"$util" utf8 3 cff0e8e2e5f2 | sed 's/^/   Win-1251:  /'

say "A name with phrase escapes: 0x1E 0x05 stands for phrase 5 of the GUI's dictionary"
printf 'slot\t40\t5\tFive\tF\303\274nf\n' > /var/tmp/testbed-gui
for _ in $(seq 200); do grep -q $'^ack\tslot\t40' "$gui_journal" && break; sleep 0.01; done
"$util" utf8 0 00 >/dev/null
"$util" name 1 40 3c1e053e | sed 's/^/   /'
"$util" name 1 40 61621e | sed 's/^/   (an escape cut by the end of the name) /'
"$util" shorten 6 ABCDEFGHIJ | sed 's/^/   /'
"$util" shorten 6 "abc中def" | sed 's/^/   (never inside a character) /'
"$util" number 8 123456789012 | sed 's/^/   /'

say "Application timers: one interval, served by the process's timer thread (no signal)"
"$util" timers | sed 's/^/   /'

say "DSP-driver timers through /dev/misc/dsp (the test bed's emulated driver)"
LD_PRELOAD=$bin/libtestbed-devices.so ASAN_OPTIONS=verify_asan_link_order=0 "$util" dsp | sed 's/^/   /'

say "Network utilities: address texts and the TOS byte of a real datagram on loopback"
"$util" address 192.0.2.7.8080 | sed 's/^/   /'
"$util" address 10.1.2 | sed 's/^/   (three components) /'
"$util" tos 0xb8 | sed 's/^/   /'

say "The FIPS status bytes, in shared memory that only their owner may write"
"$util" fips | sed 's/^/   (before any write) /'
"$util" fips 7 2 | sed 's/^/   (after setting 7 and 2) /'
ipcs -m | awk -v k="$(printf '0x%08x' 0)" 'NR > 3 && $1 != k && $4 == 644 { printf "   segment %s: %s bytes, mode %s\n", $1, $5, $4 }'

say "The log lines"
show_log "$from"
