# The call-processing bridge: GUI events, dials and audio events by name to
# the call-processing stack and the audio server (the stand-ins of 40-calls
# and 60-audio read their FIFOs), the capabilities answer and call states for
# the Java VM (the stand-in of 40-java).
cp=$bin/cp-client
cpc() { "$cp" "$@" | sed 's/^/   /'; }
# The frames call processing journaled from line $1 on.
cp_frames_from() { tail -n +"$1" "$callproc_journal" | grep '^frame '; }
cp_mark() { echo $(($(wc -l < "$callproc_journal") + 1)); }
# Waits until call processing has journaled $2 frames from line $1 on.
cp_wait() { for _ in $(seq 200); do [[ $(cp_frames_from "$1" | wc -l) -ge $2 ]] && break; sleep 0.01; done; }
# A journal word as the unsigned 32-bit value it is.
u32() { local w=$1; ((w < 0)) && w=$((w + 4294967296)); echo "$w"; }
# The little-endian 32-bit word at byte $2 of the hex bytes $1.
le32() { local h=${1:$(($2 * 2)):8}; echo $((16#${h:6:2}${h:4:2}${h:2:2}${h:0:2})); }
# The text in the hex bytes $1 up to its first NUL.
hex_text() {
  local h=$1 i p
  for ((i = 0; i < ${#h}; i += 2)); do p=${h:i:2}; [[ $p == 00 ]] && break; printf "\\x$p"; done
}
from=$(($(log_lines) + 1))

say "GUI events go to call processing by name: the first row of guiEventTable whose name begins the event"
mark=$(cp_mark)
for e in KEY_SPEAKER key_flash LINE2 CID_MISSED_12 KEY_5 STAR LINE200 ZQSK_Redial05 ZQSK_Tutor03 NOSUCH; do
  printf '   %-14s ' "$e"; "$cp" event "$e" | tr '\n' ' '; echo
done
cpc lcd 3
cp_wait "$mark" 10
echo "   what call processing read: word 0 = 9 + 65536 x code + 16777216 x parameter"
cp_frames_from "$mark" | while read -r _ _ _ _ words bytes; do
  w=${words#words=}; w=$(u32 "${w%%,*}"); b=${bytes#bytes=}
  printf '   word 0 0x%08x: code %3d, parameter %3d%s\n' "$w" $(((w >> 16) & 255)) $((w >> 24)) \
    "$(t=$(hex_text "${b:24:160}"); [[ -n $t ]] && echo ", data \"$t\"")"
done

say "Dials go only while the handset is registered with its call-control server"
evmgr_from=$(($(wc -l < "$evmgr_journal") + 1))
mark=$(cp_mark)
cpc register 0
cpc dial 5551234 1 0 0
cpc register 1
cpc dial 5551234 1 0 0
"$cp" dial "$(printf '9%.0s' $(seq 65))" 1 0 0 | sed 's/^/   (65 digits, one more than the message holds) /'
cpc dtmf 42 1 0
cpc call-cmd 2 1 0
cpc tspec 7 -2
cp_wait "$mark" 4
echo "   what call processing read:"
cp_frames_from "$mark" | while read -r _ _ _ count words bytes; do
  IFS=, read -r -a w <<< "${words#words=}"; b=${bytes#bytes=}
  printf '   type 0x%05x, %2s words: %s %s' "$(u32 "${w[0]}")" "${count#count=}" "${w[1]}" "${w[2]}"
  case $(u32 "${w[0]}") in
    $((0x10004))) echo ", flags ${w[3]}, digits \"$(hex_text "${b:56:128}")\"" ;;
    $((0x20004))) echo ", digits \"$(hex_text "${b:56:128}")\"" ;;
    $((0x30004))) echo ", command ${w[3]}" ;;
    *) echo ;;
  esac
done
echo "   what the event manager read: the dial announced as class 1024, word 3, before it went"
sleep 0.1
tail -n +"$evmgr_from" "$evmgr_journal" | grep '^event class=1024' |
  sed -E 's/^event class=([0-9]+) count=([0-9]+) words=([^ ]*).*/   class \1, \2 words: \3/'

say "Audio events by their exact name in audEventTable, to the audio server's FIFO /var/tmp/audevque"
audio_from=$(($(wc -l < "$audio_journal") + 1))
cpc audio AUD_MUTE 1 2 3
cpc audio AUD_Mute 1 2 3
echo sync > "$audio_ctl"
for _ in $(seq 200); do tail -n +"$audio_from" "$audio_journal" | grep -q $'^ack\tsync' && break; sleep 0.01; done
tail -n +"$audio_from" "$audio_journal" | grep $'^event\t' | while IFS=$'\t' read -r _ type count b; do
  printf '   the audio server read type 0x%x, %s words: 0x%x, %d, 0x%x, ...\n' "$type" "$count" \
    "$(le32 "$b" 8)" "$(le32 "$b" 12)" "$(le32 "$b" 16)"
done

say "XML applications ask for the device's capabilities; the UI settings give the language and character set"
cpc is-caps $'  \n<getDeviceCaps/>'
cpc is-caps '<getDeviceCaps />'
"$bin/cfgmgr-ctl" set ui 53 text '"de"' >/dev/null
cpc caps

say "Call states for the Java VM (module 1); for XML applications (module 2) they are only logged"
jvm_from=$(($(wc -l < "$jvm_journal") + 1))
cpc call-state 1 7 0 5 0
cpc call-state 2 7 0 5 0
sleep 0.2
tail -n +"$jvm_from" "$jvm_journal" | grep '^command' | sed -E 's/.*text=([^|]*\|[^|]*\|[^|]*\|[^|]*\|).*/   the VM read \1/'
"$bin/cfgmgr-ctl" set ui 53 text '"en"' >/dev/null

say "The log lines"
show_log "$from"
