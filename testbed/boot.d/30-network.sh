# The network: the LAN behind tiwlan0 and the PC behind usb0, each with its real servers.
netbed=$bin/netbed
say "The network comes up: the LAN behind tiwlan0 and the PC behind usb0, each a namespace with its servers"
"$netbed" up | sed 's/^/   /'
"$netbed" status | sed 's/^/   /'
echo "   (the numbering is in testbed/lib/network.h; \"$netbed help\" tells what the tool does)"

say "The LAN's DHCP server answers a client on tiwlan0 (busybox udhcpc; the lease is not applied)"
busybox udhcpc -i tiwlan0 -f -q -n -t 3 -T 1 -s /bin/true 2>&1 | sed 's/^/   /'

say "A second host on the LAN holds 192.0.2.100: arping from the handset finds the duplicate"
"$netbed" hold 192.0.2.100
arping -D -c 1 -w 1 -I tiwlan0 192.0.2.100 | sed 's/^/   /' || true
echo "   and 192.0.2.101, which nobody holds, gets no answer:"
arping -D -c 1 -w 1 -I tiwlan0 192.0.2.101 | sed 's/^/   /'
"$netbed" release 192.0.2.100

say "Borrowing 192.0.2.126 on tiwlan0 for a moment: a name from the LAN's DNS server, a file from its TFTP server"
ip addr add 192.0.2.126/25 dev tiwlan0
"$netbed" dns add tftp1 192.0.2.1
"$netbed" resolv lan
echo "   tftp1 is $(getent hosts tftp1 | awk '{ print $1, "(" $2 ")" }')"
echo "greetings from the LAN" | "$netbed" tftp put hello.txt - >/dev/null
tftp -m binary 192.0.2.1 -c get hello.txt /tmp/hello.txt
echo "   tftp fetched hello.txt: \"$(cat /tmp/hello.txt)\""
echo "   $(tftp -m binary 192.0.2.1 -c get denied.txt /tmp/denied.txt)"
echo "   in.tftpd logged:"
cut -f 4 /var/log/testbed/lan-tftpd.log | sed 's/\\n$//; s/^/     /'
"$netbed" resolv restore
rm -f /tmp/hello.txt /tmp/denied.txt
ip addr flush dev tiwlan0
echo "   (tiwlan0 is bare again; the servers stay up for what follows)"
