# WLAN profiles: the certificate mode, a profile written and handed to the wireless library, prompted credentials and the recent-user list.
wlan_trace=/var/log/testbed/wlan-profiles.trace
export WLAN_TRACE=$wlan_trace
cfgmgr_mark=$("$bin/cfgmgr-ctl" journal "$cfgmgr_journal" | wc -l)
from=$(($(log_lines) + 1))
# A profile record goes to the driver as 1184 bytes in hex: its first bytes are enough.
show_handed() {
  [[ -f $wlan_trace ]] || { echo "   libwlan: (nothing)"; return; }
  awk '{ printf "   libwlan: %s %s... (%d bytes)\n", $2, substr($3, 1, 48), length($3) / 2 }' "$wlan_trace"
  rm -f "$wlan_trace"
}

say "WLAN profile 1 authenticates with the handset's certificate: a read fills in the certificate-file password and the paths"
"$bin/cfg-client" show-wlan 1 | sed 's/^/   /'

say "A handset process renames profile 2 and gives it an SSID: stored, announced, handed to the wireless library"
"$bin/cfg-client" set-wlan 2 guest guest-wlan | sed 's/^/   /'
show_handed
echo "   the same again changes nothing, so nothing is told:"
"$bin/cfg-client" set-wlan 2 guest guest-wlan | sed 's/^/   /'
show_handed

say "With prompted credentials on, what the user types for profile 0 is kept outside the profile"
"$bin/cfg-client" set-prompted 1 | sed 's/^/   /'
"$bin/cfg-client" prompt-login bob 'typed-at-the-prompt' | sed 's/^/   /'
"$bin/cfg-client" show-wlan 0 | sed 's/^/   /'
show_handed
echo "   carol at the prompt: only the prompted fields change, so the wireless library is told"
echo "   and the configuration manager is not"
"$bin/cfg-client" prompt-login carol 'another-password' | sed 's/^/   /'
show_handed

say "The recent-user list /etc/userlist, most recent first, each entry with the prompt's prefix"
sed 's/^/   /' /etc/userlist
"$bin/cfg-client" prompt-login bob 'typed-at-the-prompt' >/dev/null
echo "   bob logs in again and moves to the front:"
sed 's/^/   /' /etc/userlist

say "Reading the list for the prompt forgets the prompted credentials, so the user is asked again"
"$bin/cfg-client" show-users | sed 's/^/   /'
"$bin/cfg-client" show-wlan 0 | sed 's/^/   /'

say "A damaged list: an over-long line and a last line cut short of its newline"
{ printf '%s\n' '|bob' "|$(printf 'x%.0s' $(seq 80))"; printf '|carol'; } >/etc/userlist
sed 's/^/   /' /etc/userlist; echo '   (no newline after |carol)'
"$bin/cfg-client" show-users | sed 's/^/   /'
"$bin/cfg-client" set-prompted 0 >/dev/null
unset WLAN_TRACE

say "What the configuration manager received"
"$bin/cfgmgr-ctl" sync >/dev/null
"$bin/cfgmgr-ctl" journal "$cfgmgr_journal" | tail -n +$((cfgmgr_mark + 1)) | sed 's/^/   /'

say "The log lines"
show_log "$from"
