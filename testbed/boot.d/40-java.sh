# The Java VM: the bridge's commands, the MIDlet state table, a launch, the keys and the display.
jvm_journal=/var/log/testbed/jvm
jwc=$bin/jwc-client
say "The Java VM (stand-in) starts: commands on 127.0.0.1:13322, keys on /var/log/KEYBOARD, the display and the MIDlet state table in shared memory"
TESTBED_JVM_JOURNAL=$jvm_journal "$bin/jvm-standin" &
for _ in $(seq 500); do grep -q '^listening' "$jvm_journal" 2>/dev/null && break; sleep 0.01; done
gui_journal=/var/log/testbed/gui.journal
printf '6297\tPlease close before launching another\n6298\t%%s is currently open\n6299\tLaunch Error\n' \
  > /var/tmp/boot-phrases
"$bin/gui-standin" --journal "$gui_journal" --phrases /var/tmp/boot-phrases &
for _ in $(seq 500); do grep -q '^ready' "$gui_journal" 2>/dev/null && break; sleep 0.01; done
echo "   and the GUI (stand-in) with three phrases of the launch error"
from=$(($(log_lines) + 1))

say "Commands to the VM: each a new connection after 50 ms, 256 bytes, fields each followed by \"|\""
"$jwc" call-state 7 5 0 | sed 's/^/   /'
"$jwc" call-state 7 9 0 | sed 's/^/   (state 9 is no call state) /'
"$jwc" install http://192.0.2.1/chess.jad 3 | sed 's/^/   /'
"$jwc" resume-id '5|destroy' | sed 's/^/   (a delimiter in the id would add a command) /'

say "The VM opens two MIDlets; the first holds a resource"
"$bin/jvm-ctl" row 0 2 12 -1 4 -1 Clock | sed 's/^ok /   Clock is in row /'
"$bin/jvm-ctl" open 9 Chess | sed 's/^ok /   Chess is in row /'
"$jwc" state 9 | sed 's/^/   /'
"$jwc" open | sed 's/^/   /'
"$jwc" pause-all | sed 's/^/   (one pause per resource in use) /'

say "The user asks for suite 5 (Weather) while Chess is open: the GUI is told to ask for closing it first"
cfgmgr_ctl=$bin/cfgmgr-ctl
"$cfgmgr_ctl" set services 8 i32 2 >/dev/null
"$cfgmgr_ctl" set services 16 i32 1 >/dev/null
"$cfgmgr_ctl" set services 20 text '"Chess"' >/dev/null
"$cfgmgr_ctl" set services 275 text '"chess"' >/dev/null
"$cfgmgr_ctl" set services 1065 text '"9"' >/dev/null
"$cfgmgr_ctl" set services 1040 text '"1.0"' >/dev/null
"$cfgmgr_ctl" set services 1324 i32 1 >/dev/null
"$cfgmgr_ctl" set services 1328 text '"Weather"' >/dev/null
"$cfgmgr_ctl" set services 1583 text '"weather"' >/dev/null
"$cfgmgr_ctl" set services 1838 text '"http://192.0.2.1/weather.jad"' >/dev/null
"$cfgmgr_ctl" set services 2373 text '"5"' >/dev/null
"$jwc" launch 5 | sed 's/^/   /'
for _ in $(seq 200); do grep -q '^XMLMSG' "$gui_journal" && break; sleep 0.01; done
grep '^XMLMSG' "$gui_journal" | tail -1 | tr '\t' '\n' | sed -n 's/^file=//p' |
  sed -E 's/.*<Title>([^<]*)<\/Title>.*<Text> \\n\\n([^<]*)<\/Text>.*/   the GUI shows "\1": "\2"/; s/(\\n)+/ \/ /g'
echo "   Chess closes; Weather has no version yet, so it is installed and launched:"
"$bin/jvm-ctl" close 9 >/dev/null
"$bin/jvm-ctl" close 12 >/dev/null
"$jwc" launch 5 | sed 's/^/   /'

say "A key, and the display the VM drew"
"$jwc" key 35 2 | sed 's/^/   /'
"$bin/jvm-ctl" pattern 7 >/dev/null
"$jwc" display | sed 's/^/   /'

say "What the VM received"
"$bin/jvm-ctl" journal | sed 's/^/   /'

say "The log lines"
show_log "$from"
