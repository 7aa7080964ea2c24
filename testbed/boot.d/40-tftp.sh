# The transfer program: /sbin/tftp reads one file from a TFTP server; its exit status is the result.
tftp_journal=/var/log/testbed/tftp-peer-boot
tftp_scripts=/var/tmp/tftp-peer-boot
ln -sf "$TESTBED_BUILD/tftp/tftp" /sbin/tftp
mkdir -p "$tftp_scripts"
tftp_script() { # tftp_script FILE ACTION...: what the scripted peer does for a request of FILE
  local name=$1; shift
  printf '%s\n' "$@" > "$tftp_scripts/$(printf '%s' "$name" | od -An -tx1 | tr -d ' \n')"
}
tftp_run() { # tftp_run ARG...: runs /sbin/tftp, shows what it printed, tells its exit status
  local status=0
  tftp_from=1
  [[ -f $tftp_journal ]] && tftp_from=$(($(wc -l < "$tftp_journal") + 1))
  /sbin/tftp "$@" > /tmp/tftp.out 2> /tmp/tftp.err || status=$?
  sed 's/^/   stdout| /' /tmp/tftp.out
  sed 's/^/   stderr| /' /tmp/tftp.err
  echo "   exit status $status"
}
tftp_peer_saw() { # what the last run's session received on its transfer port, as hex
  sleep 0.1
  tail -n +"$tftp_from" "$tftp_journal" | grep '^recv ' | grep -v 'sock=listen' |
    sed -E 's/.* sock=([^ ]+).*bytes=([0-9a-f]*)/   \1 got \2/'
}

say "tftp's trace level (module 1) goes to 7; tiwlan0 borrows 192.0.2.126 to reach the LAN's tftpd-hpa"
"$bin/cfg-client" set-trace-level 1 7 | sed 's/^/   /'
ip addr add 192.0.2.126/25 dev tiwlan0
head -c 1100 /dev/urandom | "$netbed" tftp put handset.cfg - >/dev/null

say "tftp fetches handset.cfg from tftpd-hpa at 192.0.2.1 (1100 bytes: two full blocks and one of 76)"
from=$(($(log_lines) + 1))
tftpd_from=$(($(wc -l < /var/log/testbed/lan-tftpd.log) + 1))
tftp_run -s 192.0.2.1 handset.cfg /tmp/handset.cfg
cmp -s /tmp/handset.cfg /srv/tftp/handset.cfg && echo "   /tmp/handset.cfg is the server's file, all $(stat -c %s /tmp/handset.cfg) bytes"
show_log "$from" | grep ' tftp: ' | head -40
echo "   in.tftpd logged:"
tail -n +"$tftpd_from" /var/log/testbed/lan-tftpd.log | cut -f 4 | sed 's/\\n$//; s/^/     /'

say "tftpd-hpa has no missing.cfg (error 1, exit status 2) and may not serve denied.txt (error 2, exit status 3)"
tftp_run -s 192.0.2.1 missing.cfg /tmp/missing.cfg
tftp_run -s 192.0.2.1 denied.txt /tmp/denied.txt
ls /tmp/missing.cfg /tmp/denied.txt 2>/dev/null || echo "   neither local file is left behind"
ip addr flush dev tiwlan0

say "The scripted TFTP peer (testbed/peers/tftp) listens on 127.0.0.1: it does what no real server does"
"$bin/tftp-peer" --address 127.0.0.1 --scripts "$tftp_scripts" --journal "$tftp_journal" &
for _ in $(seq 500); do grep -q '^listening' "$tftp_journal" 2>/dev/null && break; sleep 0.01; done

say "The server sends a DATA packet of 3 bytes: exit status 14, and tftp answers ERROR 0 \"Checksum err\""
tftp_script short.cfg "raw 000301"
tftp_run -s 127.0.0.1 short.cfg /tmp/short.cfg
echo "   what the peer got (ERROR, code 0, the text, its NUL):"
tftp_peer_saw
