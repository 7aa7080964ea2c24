# Calls: the call-processing stack (stand-in) reads its FIFO; a process keeps
# the call-state block and the call history through the library.
callproc_journal=/var/log/testbed/callproc
calls() { "$bin/call-client" "$@" | sed 's/^/   /'; }
say "The call-processing stack (stand-in) holds /var/tmp/skcpque open and journals every frame"
"$bin/callproc-standin" --journal "$callproc_journal" &
for _ in $(seq 500); do grep -q '^ready' "$callproc_journal" 2>/dev/null && break; sleep 0.01; done

say "Call processing creates the call-state block; the call lists are loaded from /etc (a missing file is created empty)"
from=$(($(log_lines) + 1))
calls init
for f in /etc/missedcalls.log /etc/placedcalls.log /etc/recvedcalls.log /etc/intcomcalls.log; do
  echo "   $f: $(stat -c %s "$f") bytes, mode $(stat -c %a "$f")"
done

say "Three missed calls, two of them from one number"
calls add 0 5550100 "Smith, John"
calls add 0 5550200 "Front desk"
calls add 0 5550100 "Smith, John"
calls list 0
echo "   the newest call of each number (one transaction id each):"
calls first-of-each 0
echo "   each add rewrote its own line and the version line in place:"
head -c 26 /etc/missedcalls.log | sed 's/^/     /'
sed -n '3p' /etc/missedcalls.log | sed 's/^/     /'

say "What call processing read: one list-changed notice (type 23 + 65536 x list) per add"
for _ in $(seq 200); do [[ $(grep -c '^frame ' "$callproc_journal") -ge 3 ]] && break; sleep 0.01; done
grep '^frame ' "$callproc_journal" | sed -E 's/^frame fifo=([^ ]*) type=([0-9-]+) count=([0-9]+) words=([0-9-]+),.*/   \1: type \2, \3 words, word 0 = \4/'

say "The first call ends after 95 s: its duration changes in memory, and reaches flash with the list"
calls duration 0 5550100 95
calls flush 0

say "Call processing restarts: the block survives, and so does the history"
calls init
calls list 0

say "The handset restarts with a damaged line in the file: what reads well is kept"
calls drop
# The newest entry's line loses its newline, as a write cut short would leave it.
printf ' ' | dd of=/etc/missedcalls.log bs=1 seek=$((26 + 335 * 2 + 334)) conv=notrunc status=none
calls init
calls list 0

say "A connection to the call-control server is classified for the wireless driver"
WLAN_TRACE=/var/log/testbed/wlan.trace calls classify 2 192.0.2.10 5060
sed 's/^[0-9]* /   libwlan: /' /var/log/testbed/wlan.trace

say "The reboot code of the call-processing stack in /etc/zelprebootcode"
calls reboot-code 7
calls reboot-code

say "The log lines"
show_log "$from"
