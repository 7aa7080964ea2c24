# The system services: the firmware load, the boot loader, the product, memory, the duplicate-address probe and the network events.
sys=$bin/sys-client
from=$(($(log_lines) + 1))
say "The running load and its history, from /etc/loads.hist"
printf '  [HX4619-2.3.1]\r\nHX4619-2.2.0\nHX4619-2.1.7\n\nolder, after the blank line\n' > /etc/loads.hist
"$sys" load | sed 's/^/   /'
"$sys" load all | sed 's/^/   /'

say "The boot loader's name, at offset 992 of /dev/mtdblock/0"
"$sys" bootloader | sed 's/^/   (nothing there yet: the default) /'
printf 'BL-R400-00070101.SBN\0' | dd of=/dev/mtdblock/0 bs=1 seek=992 conv=notrunc status=none
"$sys" bootloader | sed 's/^/   /'

say "The product id, from the manufacturing record"
"$sys" product | sed 's/^/   /'

say "Memory: the handset's 2.4 kernel gives byte figures in /proc/meminfo; this machine's kernel does not"
"$sys" memory | sed 's/^/   (the host'"'"'s file) /'
printf '        total:    used:    free:  shared: buffers:  cached:\nMem:  62595072 60194816  2400256        0  3485696 35536896\nSwap:        0        0        0\n' \
  > /var/tmp/meminfo-2.4
mount --bind /var/tmp/meminfo-2.4 /proc/meminfo
"$sys" memory | sed 's/^/   (a 2.4 layout) /'
umount /proc/meminfo

say "The duplicate-address probe runs the real arping at /sbin/arping; the LAN's second host holds 192.0.2.100"
ln -sf /usr/bin/arping /sbin/arping
"$netbed" hold 192.0.2.100
"$sys" probe tiwlan0 192.0.2.100 | sed 's/^/   192.0.2.100: /'
"$sys" probe tiwlan0 192.0.2.101 | sed 's/^/   192.0.2.101: /'
"$sys" probe tiwlan0 -h | sed 's/^/   "-h" (arping would take it for an option): /'
"$netbed" release 192.0.2.100

say "Two events steer the network daemon: the status check (256 {4, 1}) and the reset (64 {12})"
marks=$(grep -c '^event ' "$evmgr_journal")
"$sys" check-network | sed 's/^/   /'
"$sys" reset-network | sed 's/^/   /'
for _ in $(seq 200); do [[ $(grep -c '^event ' "$evmgr_journal") -ge $((marks + 2)) ]] && break; sleep 0.01; done
grep '^event ' "$evmgr_journal" | tail -n +$((marks + 1)) |
  sed -E 's/^event class=([0-9]+) count=([0-9]+) words=([^ ]*).*/   the event manager read class \1, words \3/'

say "The log lines"
show_log "$from"
