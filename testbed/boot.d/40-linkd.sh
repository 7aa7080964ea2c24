# The network daemon linkd, started as init starts it: the scripts it runs, what it tells init and the GUI, the events it follows.
init_journal=/var/log/testbed/init
say "linkd's programs stand where the handset keeps them"
for p in dhcpc:dhcpc-standin dhcpClient-script:dhcp-script-standin ping:ping-standin \
         cfgwwwfilter:program-recorder cfgiptables:program-recorder; do
  ln -sf "$bin/${p#*:}" "/sbin/${p%%:*}"
done
ln -sf /usr/bin/arping /sbin/arping
ln -sf "$TESTBED_BUILD/tftp/tftp" /sbin/tftp
mkdir -p /etc/dhcpc
echo "   /sbin/dhcpc runs busybox udhcpc and reports each lease to linkd's queue;"
echo "   /sbin/dhcpClient-script applies a configuration with iproute2 and journals its environment;"
echo "   /sbin/cfgwwwfilter and /sbin/cfgiptables only record how they were run;"
echo "   /sbin/arping is iputils', /sbin/tftp the system's own transfer program"

# The GUI stand-in with the phrases linkd shows: the one an earlier section
# started, given them in free slots, or one of its own.
linkd_phrases=$'429\tDuplicate IP\n459\tConfiguring IP\n5826\tUSB Interface Down\n5827\tUSB Interface Up'
if [[ -n ${gui_journal:-} ]] && pgrep -x gui-standin >/dev/null; then
  slot=40
  while IFS=$'\t' read -r id text; do
    printf 'slot\t%d\t%s\t%s\t%s\n' "$slot" "$id" "$text" "$text" > /var/tmp/testbed-gui
    slot=$((slot + 1))
  done <<< "$linkd_phrases"
  for _ in $(seq 500); do [[ $(grep -c '^ack' "$gui_journal") -ge 4 ]] && break; sleep 0.01; done
else
  gui_journal=/var/log/testbed/gui
  echo "$linkd_phrases" > /var/tmp/linkd-phrases
  "$bin/gui-standin" --journal "$gui_journal" --phrases /var/tmp/linkd-phrases &
  for _ in $(seq 500); do grep -q '^ready' "$gui_journal" 2>/dev/null && break; sleep 0.01; done
fi
gui_from=$(($(wc -l < "$gui_journal") + 1))

"$bin/cfgmgr-ctl" set "syslog 14 u16 7" >/dev/null  # linkd's own trace level: everything
"$bin/cfgmgr-ctl" set "status 44 i32 0" >/dev/null  # profile 0 "office", which uses DHCP
"$bin/init-ctl" answer-down on  # init answers "network down" with {5, 1} once it is done

linkd_lines() { show_log "$1" | grep ' linkd: ' | grep -v 'wait for cmd' | grep -v '^   syslog debug   linkd: testbed-sync'; }
init_told() { # what init heard since line FROM of its journal (a signal and the
              # command before it may come in either order: two threads journal them)
  tail -n +"$1" "$init_journal" | awk '
    /^signal signo=18/ { print "   init got SIGCONT (queues standing: " substr($7, 8) ")" }
    /^signal signo=10/ { print "   init got SIGUSR1 (its wake-up after a type-254 command)" }
    /^command .*type=255 command=16/ { print "   init was told: network up (type 255, command 16)" }
    /^command .*type=254 command=128/ { print "   init was told: network down (type 254, command 128)" }
    /^published/ { print "   init published {5, 1}: the network services are down" }'
}

select_profile() { # select_profile INDEX: the selected profile changes, and the change event comes
  from=$(($(log_lines) + 1))
  init_from=$(($(wc -l < "$init_journal") + 1))
  "$bin/cfgmgr-ctl" set "status 44 i32 $1" >/dev/null
  "$bin/evsend" 64 3 0
}
address_of() { echo "   $1: $(ip -4 -o addr show dev "$1" | awk '{ print $4 }')"; }

say "init starts linkd: profile 0 (DHCP) is selected, the LAN's server will answer"
from=$(($(log_lines) + 1))
init_from=$(($(wc -l < "$init_journal") + 1))
"$TESTBED_BUILD/linkd/linkd" &
linkd_pid=$!
wait_line "$from" "Network is up. inform init"
wait_line "$from" "network up on wireless interface" 5
echo "   linkd runs as pid $linkd_pid"

say "It told init it was up once its queues stood, then ran its scripts"
init_told "$init_from"
sed -n 's/^run name=\(cfg[a-z]*\) .* argc=[0-9]* arg=\([0-9a-f]*\).*/\1 \2/p' /var/log/testbed/recorder.journal |
  while read -r name hex; do printf '   /sbin/%s %b\n' "$name" "$(echo "$hex" | sed 's/../\\x&/g')"; done

say "The DHCP client got its lease from the LAN and reported it"
sed -n 's/^report \(.*\)/   dhcpc reported: \1/p' /var/log/testbed/dhcpc
address_of tiwlan0
echo "   /etc/dhcpc/tiwlan0.cfg holds $(stat -c %s /etc/dhcpc/tiwlan0.cfg) bytes, the record linkd answers DHCP_GET with"
echo "   the GUI got:"
tail -n +"$gui_from" "$gui_journal" | grep -P '^XMLMSG\t' | awk -F'\t' '{ for (i = 4; i <= NF; i++) if ($i ~ /^text=/) print "     type " $2 ": " substr($i, 6) }'

say "linkd's log lines so far"
linkd_lines "$from"

say "A profile change: profile 1 (static) is selected, then the configuration manager's event (class 64, code 3)"
select_profile 1
wait_line "$from" "Network is up. informing init..."
wait_line "$from" "network up pending.. bringing up network services up" 5
init_told "$init_from"
echo "   the client script's last run:"
tail -n 12 /var/log/testbed/dhcp-script | sed -n 's/^env /     /p'
address_of tiwlan0
linkd_lines "$from" | grep -v 'syslog info    linkd: [A-Za-z_]*=' 

say "And back to DHCP"
select_profile 0
wait_line "$from" "Network is up. inform init"
init_told "$init_from"
address_of tiwlan0

say "SIGTERM: linkd cleans up"
from=$(($(log_lines) + 1))
kill -TERM "$linkd_pid"
wait "$linkd_pid" || true
linkd_lines "$from"
"$bin/init-ctl" answer-down off
# linkd took tiwlan0 down on its way out: the sections after this one find
# the LAN's link as the network section left it, up and bare.
ip addr flush dev tiwlan0
ip link set tiwlan0 up
echo "   (tiwlan0, which linkd took down, is up and bare again for what follows)"
