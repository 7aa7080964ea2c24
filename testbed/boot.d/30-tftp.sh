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
  tftp_from=$(($(wc -l < "$tftp_journal") + 1))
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

say "The scripted TFTP peer listens on 127.0.0.1 port 69; tftp's trace level (module 1) goes to 7"
"$bin/tftp-peer" --address 127.0.0.1 --scripts "$tftp_scripts" --journal "$tftp_journal" &
for _ in $(seq 500); do grep -q '^listening' "$tftp_journal" 2>/dev/null && break; sleep 0.01; done
"$bin/cfg-client" set-trace-level 1 7 | sed 's/^/   /'

say "tftp fetches handset.cfg (1100 bytes: two full blocks and one of 76)"
tftp_script handset.cfg "serve 1100"
from=$(($(log_lines) + 1))
tftp_run -s 127.0.0.1 handset.cfg /tmp/handset.cfg
echo "   /tmp/handset.cfg holds $(stat -c %s /tmp/handset.cfg) bytes"
echo "   what the peer got on its transfer port (an ACK, 0004, for each block):"
tftp_peer_saw
show_log "$from" | grep ' tftp: ' | head -40

say "The server answers ERROR 1, File not found: exit status 2, and nothing is left behind"
tftp_script missing.cfg "error 1 File not found"
tftp_run -s 127.0.0.1 missing.cfg /tmp/missing.cfg
[[ -e /tmp/missing.cfg ]] && echo "   /tmp/missing.cfg is still there" || echo "   /tmp/missing.cfg is gone"

say "The server sends a DATA packet of 3 bytes: exit status 14, and tftp answers ERROR 0 \"Checksum err\""
tftp_script short.cfg "raw 000301"
tftp_run -s 127.0.0.1 short.cfg /tmp/short.cfg
echo "   what the peer got (ERROR, code 0, the text, its NUL):"
tftp_peer_saw
