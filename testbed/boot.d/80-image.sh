# The handset image: cmake --install lays the system out as the handset's file system; the flashed image's fetchd serves a program built against the installed tree.
# It uses the security daemon's stand-in that the fetchd section started.
image=/tmp/handset-image
flash=/tmp/handset-flash

say "cmake --install puts the system into a staging root laid out as the handset's file system; its runtime part is what the flash carries"
rm -rf "$image" "$flash"
DESTDIR=$image cmake --install "$TESTBED_BUILD" >/dev/null
DESTDIR=$flash cmake --install "$TESTBED_BUILD" --component runtime >/dev/null
(cd "$flash" && find . -mindepth 1 -printf '%P\t%M\t%y\t%l\n' | sort |
  awk -F'\t' '{ printf "   %s %s%s%s\n", $2, $1, ($3 == "d" ? "/" : ""), ($4 != "" ? " -> " $4 : "") }')
echo "   and to compile against: $(find "$image/usr/include" -name '*.h' | wc -l) public headers in /usr/include," \
  "the requester's $(cd "$image/usr/lib" && echo *.a), $(cd "$image/usr/lib/pkgconfig" && echo *.pc)"

say "Each library goes by its SONAME; with the platform's wireless library beside ours, fetchd needs nothing the image and the base system lack"
for lib in lib4619.so.1.0.0 libcertstore.so.1.0.0; do
  soname=$(readelf -d "$image/usr/lib/$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  needed=$(readelf -d "$image/usr/lib/$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | paste -sd ' ')
  echo "   $lib: SONAME $soname; needs $needed"
done
cp "$TESTBED_BUILD/platform/wlan/libwlan.so" "$image/usr/lib/"
LD_LIBRARY_PATH=$image/usr/lib ldd "$image/sbin/fetchd" | sed "s|$image|(image)|; s/ (0x[0-9a-f]*)//; s/^\t/   /"

say "The flash is written onto the simulated handset: cmake --install --component runtime into its root, then the platform's libwlan"
rm -f /sbin/tftp # the transfer program's section linked the build tree's here
cmake --install "$TESTBED_BUILD" --component runtime >/dev/null
cp "$TESTBED_BUILD/platform/wlan/libwlan.so" /usr/lib/
ls -l /sbin/fetchd /sbin/linkd /sbin/tftp /usr/lib/lib4619.so.1 | awk '{ print "  ", $1, $9, $10, $11 }'

say "The LAN's server holds signed.cnf.xml.sgn; the security daemon's stand-in counts it secure; the network record names it; tiwlan0 has 192.0.2.126"
"$bin/secd-ctl" reset >/dev/null
"$bin/secd-ctl" server 192.0.2.1 9 >/dev/null
"$bin/fetch-client" record tftp1=192.0.2.1
echo "signed phone settings" | "$netbed" tftp put signed.cnf.xml.sgn - >/dev/null
ip addr add 192.0.2.126/25 dev tiwlan0

say "The flashed fetchd starts from /sbin as init starts it"
from=$(($(log_lines) + 1))
/sbin/fetchd > /tmp/fetchd-image.out 2>&1 &
fetchd_pid=$!
for _ in $(seq 500); do tail -n +"$from" "$TESTBED_SYSLOG" | grep -q 'successfully came up' && break; sleep 0.01; done
show_log "$from" | grep ' tftpd: '

say "A program built against the staging root with pkg-config alone asks it for signed.cnf.xml, signed; fetchd forks the flashed /sbin/tftp"
flags=$(PKG_CONFIG_SYSROOT_DIR=$image PKG_CONFIG_LIBDIR=$image/usr/lib/pkgconfig \
  pkg-config --cflags --libs lib4619 libcertstore fetchd-requester)
echo "   cc handset_program.c ${flags//$image/(image)}"
cc -std=c11 -Wall -Wextra -Werror "$here/../tests/install/handset_program.c" $flags -o /tmp/handset-program
from=$(($(log_lines) + 1))
timeout 60 /tmp/handset-program signed.cnf.xml /tmp/image-signed.cnf.xml | sed 's/^/   /'
echo "   /tmp/image-signed.cnf.xml: \"$(cat /tmp/image-signed.cnf.xml)\""
show_log "$from" | grep -E ' (tftpd|tftp): ' | grep -E "rcv'd|add .sgn|start tftp|priority|Finished|status = |authorize"

kill -TERM "$fetchd_pid"
wait "$fetchd_pid" || true
ip addr flush dev tiwlan0
rm -f /tmp/image-signed.cnf.xml /tmp/handset-program
