# The audio server: the stand-in reads the two request queues, keeps the audio block and answers as told.
audio_journal=/var/log/testbed/audio
audio_ctl=/var/tmp/testbed-audio
say "The audio server (stand-in) starts: it creates the audio block (key 3) and reads its two request queues"
"$bin/audio-standin" --journal "$audio_journal" --control "$audio_ctl" &
for _ in $(seq 500); do grep -q '^ready' "$audio_journal" 2>/dev/null && break; sleep 0.01; done
grep '^ready' "$audio_journal" | awk -F'\t' '{ print "   request queue " substr($2, 9) ", tone request queue " substr($3, 6) }'
from=$(($(log_lines) + 1))
requests_from=$(($(wc -l < "$audio_journal") + 1))

say "The GUI switches to the speaker, then sets the volume to 50 percent"
echo "   path now $(exec -a gui "$bin/audio-caller" path 2)"
(exec -a gui "$bin/audio-caller" adjust 50 >/dev/null)
echo "   speaker volume now $(exec -a gui "$bin/audio-caller" volume 15) (6 steps: 50 percent is 3)"

say "The audio server is told to answer the RTP port request (code 97) with 1234"
echo "answer 97 bytes=d2040000" > "$audio_ctl"
echo "   the Java VM asks and waits on its reply queue: port $(exec -a java "$bin/audio-caller" port)"
echo "   a process the server does not know asks too: port $(exec -a phone "$bin/audio-caller" port)"

say "What the audio server read and answered"
sleep 0.1
tail -n +"$requests_from" "$audio_journal" | awk -F'\t' '
  $1 == "request" { printf "   client %s on the %s queue: code %s, %s bytes, payload %s\n", $3, $2, $4, $5, $6 }
  $1 == "answer"  { printf "   answer on queue %s: %s\n", $2, $4 }'

say "The log lines"
show_log "$from"
