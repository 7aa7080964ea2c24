# The event manager: the stand-in relays events from its FIFO to every subscriber.
evmgr_journal=/var/log/testbed/evmgr
say "The event manager (stand-in) starts: events come in on /var/tmp/evmgrque and go out to every subscriber"
TESTBED_EVMGR_JOURNAL=$evmgr_journal "$bin/evmgr-standin" &
for _ in $(seq 500); do grep -q '^listening' "$evmgr_journal" 2>/dev/null && break; sleep 0.01; done
echo "   it created the device-state block and listens on /var/tmp/evmgrsoc"

say "The configuration manager now republishes each change it hears of as a class-64 event"
"$bin/cfgmgr-ctl" republish on | sed 's/^ok /   /'
"$bin/cfg-client" set-trace-level 3 7 | sed 's/^/   /'
"$bin/cfgmgr-ctl" sync >/dev/null

say "A process asks the network daemon to check the network (class 256, sub-code 4, value 1)"
"$bin/evsend" 256 4 1 && echo "   evsend published it"

say "What the event manager read from its FIFO"
for _ in $(seq 200); do [[ $(grep -c '^event ' "$evmgr_journal") -ge 2 ]] && break; sleep 0.01; done
grep '^event ' "$evmgr_journal" | sed -E 's/^event class=([0-9]+) count=([0-9]+) words=([^ ]*).*/   class \1, \2 words: \3/'
