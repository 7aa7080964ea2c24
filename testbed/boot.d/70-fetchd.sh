# The fetch daemon: a process asks for a file by name and gets it from the LAN's TFTP server, plain and signed.
fetch=$bin/fetch-client
secd_journal=/var/log/testbed/secd
say "The security daemon (stand-in) serves /tmp/secSrvrSock; the LAN's server 192.0.2.1 is in its trust list as non-secure"
TESTBED_SECD_JOURNAL=$secd_journal "$bin/secd-standin" &
for _ in $(seq 500); do grep -q '^listening' "$secd_journal" 2>/dev/null && break; sleep 0.01; done
"$bin/secd-ctl" server 192.0.2.1 10 >/dev/null

say "tiwlan0 takes 192.0.2.126; the network record names the LAN's server as TFTP server 1"
ip addr add 192.0.2.126/25 dev tiwlan0
mkdir -p /etc/dhcpc /usr/tmp
"$fetch" record tftp1=192.0.2.1
echo "phone settings for the handset" | "$netbed" tftp put handset.cnf.xml - >/dev/null
echo "signed phone settings" | "$netbed" tftp put signed.cnf.xml.sgn - >/dev/null

say "fetchd starts as init starts it: its pid file, its socket (owner and group only), SIGCONT to init"
from=$(($(log_lines) + 1))
ln -sf "$TESTBED_BUILD/tftp/tftp" /sbin/tftp
"$TESTBED_BUILD/fetchd/fetchd" > /tmp/fetchd.out 2>&1 &
fetchd_pid=$!
wait_line "$from" "successfully came up" 5
echo "   /var/run/tftpd.pid holds $(cat /var/run/tftpd.pid); $(stat -c '%A %U:%G %n' /var/tmp/fetchdSock)"
show_log "$from" | grep ' tftpd: '

say "A process asks for handset.cnf.xml and waits for the answer"
from=$(($(log_lines) + 1))
"$fetch" get handset.cnf.xml /tmp/handset.cnf.xml | sed 's/^/   /'
echo "   /tmp/handset.cnf.xml: \"$(cat /tmp/handset.cnf.xml)\""
show_log "$from" | grep -E ' (tftpd|fetch-client): ' | grep -v 'Received Data'

say "The server becomes secure in the trust list: a signed file is asked for as signed.cnf.xml.sgn and verified"
"$bin/secd-ctl" server 192.0.2.1 9 >/dev/null
from=$(($(log_lines) + 1))
"$fetch" get signed.cnf.xml /tmp/signed.cnf.xml secure 1 | sed 's/^/   /'
echo "   /tmp/signed.cnf.xml: \"$(cat /tmp/signed.cnf.xml)\""
show_log "$from" | grep -E ' tftpd: ' | grep -E 'secure|sgn|authorize|look up'

say "A file the server does not have: the requester gets the status and logs its text"
from=$(($(log_lines) + 1))
"$fetch" get missing.cfg /tmp/missing.cfg | sed 's/^/   /'
show_log "$from" | grep -E ' fetch-client: '

say "Which server would serve: TC_SERVER for slot 0 and for slot 1"
"$fetch" server 0 | sed 's/^/   /'
"$fetch" server 1 | sed 's/^/   /'

say "SIGTERM: fetchd exits (a requester still waiting would get status 100)"
from=$(($(log_lines) + 1))
kill -TERM "$fetchd_pid"
wait "$fetchd_pid" && echo "   fetchd exited with status 0"
show_log "$from" | grep ' tftpd: '
ip addr flush dev tiwlan0
rm -f /tmp/handset.cnf.xml /tmp/signed.cnf.xml
