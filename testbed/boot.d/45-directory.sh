# The personal directory: its owner creates the block and runs the record
# file task; other processes add, search and look up contacts; the record
# file on flash survives a restart, and a damaged line costs only itself.
dir=$bin/dir-client
owner_log=/var/log/testbed/directory-owner
d() { "$dir" "$@" | sed 's/^/   /'; }
start_owner() {
  "$dir" own > "$owner_log" 2>&1 &
  owner=$!
  for _ in $(seq 500); do grep -q gDir_initVarStruct "$owner_log" 2>/dev/null && break; sleep 0.01; done
  sed 's/^/   owner: /' "$owner_log"
}
stop_owner() {
  kill "$owner"
  wait "$owner" 2>/dev/null || true
  "$dir" drop
}
from=$(($(log_lines) + 1))
rm -f /etc/perdir_list.rec /etc/perdir_list.rec.bad

say "The directory's owner creates the block (key 6) and starts its record file task, whose first step comes 10 s later"
start_owner

say "The GUI sets the keypad chart; contacts come in from other processes"
d keypad
d add Bob Marley 5550100
d add "J. Lo" "" "" 5550111
d add Will Smith 5550120 "" 5550121
d add Donny Osmond
d add Ann "Lee, Jr/Sr" 5550130
d speed-dial 5 3 2
d list 1

say "Keypad and text search over the four name fields"
d search keypad 262
d search keypad 556
d search keypad 56
d search text sm
d phone 0 5550120

say "A flush before the task's first step loads the file first (there is none yet), then writes it whole"
d status
d flush
echo "   /etc/perdir_list.rec: $(stat -c %s /etc/perdir_list.rec) bytes = 11 + 5 x 1622"
echo "   its version line: $(head -c 11 /etc/perdir_list.rec | od -An -c | tr -s ' ')"
echo "   Ann's last name in slot 4's line (',' and '/' escaped): $(sed -n 6p /etc/perdir_list.rec | cut -c 137-271 | sed 's/^ *//')"

say "The handset restarts: a new block, and a flush that loads the file at once"
stop_owner
start_owner
d flush
d list 0

say "A byte lost in J. Lo's line: that line is skipped, the others load, and the file is kept as it was"
stop_owner
printf 'x' | dd of=/etc/perdir_list.rec bs=1 seek=$((11 + 1622 + 135)) conv=notrunc status=none
start_owner
d flush
d list 0
echo "   kept: $(ls /etc/perdir_list.rec.bad) ($(stat -c %s /etc/perdir_list.rec.bad) bytes)"
stop_owner

say "The log lines"
show_log "$from"
