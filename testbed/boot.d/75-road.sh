# The whole road of a file fetch on the handset's own lease: init starts linkd, whose DHCP client takes a lease from the LAN's dnsmasq; fetchd builds its server list from the record that lease left, and processes get files by name.
fetch=$bin/fetch-client
secd_ctl=$bin/secd-ctl
road_dir=/tmp/road
mkdir -p "$road_dir" /usr/tmp /var/run

road_start_linkd() { # init starts linkd; back once the lease's up notice reached init
  from=$(($(log_lines) + 1))
  rm -f /etc/dhcpc/tiwlan0.cfg
  "$TESTBED_BUILD/linkd/linkd" &
  linkd_pid=$!
  wait_line "$from" "Network is up. inform init"
  echo "   linkd runs as pid $linkd_pid; tiwlan0 has $(ip -4 -o addr show dev tiwlan0 | awk '{ print $4 }')"
  echo "   the record the lease left in /etc/dhcpc/tiwlan0.cfg, as fetchd reads it:"
  "$fetch" lease | sed 's/^/     /'
}
road_start_fetchd() {
  from=$(($(log_lines) + 1))
  "$TESTBED_BUILD/fetchd/fetchd" > /tmp/fetchd.out 2>&1 &
  fetchd_pid=$!
  wait_line "$from" "successfully came up" 5
  echo "   fetchd runs as pid $fetchd_pid; its server list: $("$fetch" server 0), $("$fetch" server 1)"
}
road_stop() { # SIGTERM to fetchd and linkd; tiwlan0 up and bare again
  kill -TERM "$fetchd_pid" "$linkd_pid"
  wait "$fetchd_pid" "$linkd_pid" || true
  ip addr flush dev tiwlan0 2>/dev/null || true
  ip link set tiwlan0 up 2>/dev/null || true
}
road_get() { # road_get NAME [secure N]: a process asks fetchd for NAME and waits
  rm -f "$road_dir/$1"
  "$fetch" get "$1" "$road_dir/$1" "${@:2}" | sed 's/^/   /'
  [[ -f $road_dir/$1 ]] && echo "   $road_dir/$1: \"$(cat "$road_dir/$1")\""
  return 0
}
road_tftpd_saw() { # what the LAN's tftpd-hpa was asked since line FROM of its log
  tail -n +"$1" /var/log/testbed/lan-tftpd.log | cut -f 4 | grep '^RRQ' | sed 's/\\n$//; s/^/   tftpd-hpa: /'
}
road_lines() { # road_lines FROM PATTERN: the daemons' and the requester's lines since FROM that match
  show_log "$1" | grep -E ' (tftpd|fetch-client|secd-client): ' | grep -E -- "$2" || true
}

say "The whole road on a real lease: the LAN's dnsmasq offers its server 192.0.2.1 as TFTP server, by address (option 150) and as text (option 66)"
echo "<config>plain</config>" | "$netbed" tftp put handset.cnf.xml - >/dev/null
echo "<config>signed</config>" | "$netbed" tftp put handset.cnf.xml.sgn - >/dev/null
"$secd_ctl" reset >/dev/null
"$secd_ctl" server 192.0.2.1 10 >/dev/null
"$bin/cfgmgr-ctl" set "status 44 i32 0" >/dev/null  # profile 0, which uses DHCP
echo "   the security daemon's stand-in has 192.0.2.1 as a non-secure server; profile 0 (DHCP) is selected"

say "init starts linkd: its DHCP client takes a lease on tiwlan0"
road_start_linkd

say "init starts fetchd, which builds its server list from that record"
road_start_fetchd

say "A process asks for handset.cnf.xml: fetchd has the security daemon classify the lease's server, then runs /sbin/tftp against tftpd-hpa"
from=$(($(log_lines) + 1))
tftpd_from=$(($(wc -l < /var/log/testbed/lan-tftpd.log) + 1))
road_get handset.cnf.xml
road_tftpd_saw "$tftpd_from"
road_lines "$from" 'rcv.d from|look up|secure|requested|start tftp'

say "The server is in the trust list as secure now: the signed file is asked for, fetched and verified"
"$secd_ctl" server 192.0.2.1 9 >/dev/null
from=$(($(log_lines) + 1))
tftpd_from=$(($(wc -l < /var/log/testbed/lan-tftpd.log) + 1))
road_get handset.cnf.xml secure 1
road_tftpd_saw "$tftpd_from"
road_lines "$from" 'secure server|approved|authorize'

say "A file the server does not have: the process gets status 2 and logs its text"
from=$(($(log_lines) + 1))
road_get missing.cnf.xml
road_lines "$from" 'fetch-client: downloading'

mac=$(tr -d ':\n' < /sys/class/net/tiwlan0/address | tr 'a-f' 'A-F')
ctl=CTLHXP$mac.tlv
say "A handset process updates its trust list: $ctl (after tiwlan0's MAC address) comes through fetchd, then the security daemon installs it"
echo "trust list of this handset" | "$netbed" tftp put "$ctl" - >/dev/null
"$secd_ctl" type 2 result 8 >/dev/null
from=$(($(log_lines) + 1))
tftpd_from=$(($(wc -l < /var/log/testbed/lan-tftpd.log) + 1))
"$bin/secd-client" -n cfgtftp ctl-update | sed 's/^/   /'
road_tftpd_saw "$tftpd_from"
echo "   /usr/tmp/CTLFile.tlv: \"$(cat /usr/tmp/CTLFile.tlv)\""
road_lines "$from" 'secReq_CTLupdate|CTLUPdate|rcv.d from'
echo "   and when the server has no such list, the daemon's answer says its TFTP step failed:"
rm -f "/srv/tftp/$ctl"
"$secd_ctl" type 2 result 5 >/dev/null
"$secd_ctl" type 2 error 9 1 CTL file not fetched >/dev/null
from=$(($(log_lines) + 1))
"$bin/secd-client" -n cfgtftp ctl-update | sed 's/^/     /'
road_lines "$from" 'failed' | sed 's/^/  /'
"$secd_ctl" type 2 clear >/dev/null
road_stop

say "The LAN again, its dnsmasq naming the TFTP server files.lan.test (option 66 as a name, no option 150)"
"$netbed" down lan
"$netbed" up lan --tftp-name files.lan.test --tftp-servers "" | sed 's/^/   /'
"$netbed" dns add files 192.0.2.1
echo "<config>plain</config>" | "$netbed" tftp put handset.cnf.xml - >/dev/null
road_start_linkd
echo "   the lease's DNS server, in /etc/resolv.conf: $(grep nameserver /etc/resolv.conf | tr '\n' ' ')"
road_start_fetchd
from=$(($(log_lines) + 1))
tftpd_from=$(($(wc -l < /var/log/testbed/lan-tftpd.log) + 1))
road_get handset.cnf.xml
road_tftpd_saw "$tftpd_from"
echo "   files.lan.test unknown to the DNS server: no server is left to ask"
"$netbed" dns remove files
road_get handset.cnf.xml | sed 's/^/  /'
road_stop
"$netbed" down lan
"$netbed" up lan >/dev/null
echo "   (the LAN is back with its usual options)"
