# The security daemon's client: requests to the stand-in, as fetchd makes them.
say "The security daemon (a stand-in) serves /tmp/secSrvrSock; fetchd's client asks it about servers and files"
"$bin"/secd-standin &
secd_pid=$!
for _ in $(seq 50); do [[ -S /tmp/secSrvrSock ]] && break; sleep 0.1; done
secd_ctl=$bin/secd-ctl
"$secd_ctl" server 192.0.2.1 9 >/dev/null
"$secd_ctl" server 192.0.2.2 10 >/dev/null
echo "   the stand-in's table: 192.0.2.1 secure, 192.0.2.2 non-secure, every other server not found"
for server in 192.0.2.1 192.0.2.2 tftp.elsewhere; do
  echo "   $("$bin"/secd-client lookup "$server")  <- $server"
done

mkdir -p /usr/tmp
echo "signed content" > /usr/tmp/phone.cfg.sgn
chmod 0604 /usr/tmp/phone.cfg.sgn
"$secd_ctl" file phone.cfg.sgn 13 >/dev/null
echo "   verifying /usr/tmp/phone.cfg.sgn (mode 0604), which the stand-in says fails, with the printouts on:"
"$bin"/secd-client -d verify /usr/tmp/phone.cfg.sgn phone.cfg.sgn | sed 's/^/     /'
echo "   its mode afterwards: $(stat -c %a /usr/tmp/phone.cfg.sgn)"

"$secd_ctl" type 4 wrong-type 4 >/dev/null
echo "   a daemon that answers four times with the wrong type byte:"
"$bin"/secd-client lookup 192.0.2.1 | sed 's/^/     /'
"$secd_ctl" type 4 clear >/dev/null
"$secd_ctl" vanish >/dev/null
echo "   and one whose socket is gone (the client looks for 1.6 s):"
"$bin"/secd-client lookup 192.0.2.1 | sed 's/^/     /'
"$secd_ctl" return >/dev/null

echo "   what the stand-in received and answered (secd-ctl journal):"
"$secd_ctl" journal | sed 's/^/     /'
kill "$secd_pid"
rm -f /usr/tmp/phone.cfg.sgn
