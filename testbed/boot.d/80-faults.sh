# Faults: a fetch onto a flash that is full, and one cut short by a file-size
# limit, each end with its exit status and leave no cut file behind.
# (The scripted TFTP peer of 40-tftp.sh still listens on 127.0.0.1.)
say "A 64 KiB file system, filled up: tftp fetches 200000 bytes onto it (exit status 15, ERROR 0 \"Write Error\")"
mkdir -p /tmp/full
mount -t tmpfs -o size=64k full /tmp/full
cat /dev/zero > /tmp/full/filler 2>/dev/null || true
tftp_script big.cfg "serve 200000"
tftp_run -s 127.0.0.1 big.cfg /tmp/full/big.cfg
ls /tmp/full/big.cfg 2>/dev/null || echo "   no cut /tmp/full/big.cfg is left behind"
echo "   the last thing the peer got:"
tftp_peer_saw | tail -1
umount /tmp/full

say "tftp may write 10000 bytes of any file (prlimit --fsize): a fetch of 20000 ends with exit status 15 and no file"
tftp_script cut.cfg "serve 20000"
status=0
prlimit --fsize=10000:10000 /sbin/tftp -s 127.0.0.1 cut.cfg /tmp/cut.cfg > /tmp/tftp.out 2> /tmp/tftp.err || status=$?
grep -E 'write failed|setrlimit' /tmp/tftp.out /tmp/tftp.err | sed 's/^[^:]*:/   /'
echo "   exit status $status"
ls /tmp/cut.cfg 2>/dev/null || echo "   no cut /tmp/cut.cfg is left behind"
