# The personal directory's exchange files: the XML and comma-separated
# exports in /var/log, and files made elsewhere imported in each mode, a
# damaged one and one that cannot be read among them.
dir=$bin/dir-client
owner_log=/var/log/testbed/directory-files-owner
files=/tmp/directory-files
d() { "$dir" "$@" | sed 's/^/   /'; }
show() { sed 's/^/   | /' "$1"; }
from=$(($(log_lines) + 1))
rm -f /etc/perdir_list.rec /etc/perdir_list.rec.bad
mkdir -p "$files"

say "The directory's owner creates the block; contacts with texts the files must escape"
"$dir" own > "$owner_log" 2>&1 &
owner=$!
for _ in $(seq 500); do grep -q gDir_initVarStruct "$owner_log" 2>/dev/null && break; sleep 0.01; done
d add Ann Lee 5550100
d speed-dial 5 1 0
d add "Zoë" "O'Brien & <Sons>" "" "<555> 0102"

say "The XML export: every text escaped, bytes outside ASCII as character references"
d export xml
show /var/log/perdir_xml.txt

say "The comma-separated export: a header row, then a quoted row per contact"
d export csv
show /var/log/perdir_rec.csv

say "A PC's address book: known columns by their names, a comma inside quotes, a speed dial that is no number"
printf '%s\r\n' '"First Name","Last Name","Mobile Phone","Mobile Speed Dial","Birthday"' \
  '"Cy","Young, Jr",5550300,7,1.1.1970' '"Dee","",5550400,seven,' > "$files/book.csv"
show "$files/book.csv"
d import "$files/book.csv"
d list

say "Keyed lines, one contact a line"
printf 'Name:Eve Stone, O-Num:5550500\nName:Fay, C_Num:5550600, eMail:fay@example.org\n' > "$files/keyed.csv"
show "$files/keyed.csv"
d import "$files/keyed.csv"

say "Mode 1 with a file that cannot be read deletes nothing"
d import "$files/missing.xml" 1
d list

say "Mode 1 with the XML export: the directory is what the file holds, item ids anew"
d import /var/log/perdir_xml.txt 1
d list

say "A damaged XML file, cut off inside its second contact, with an element of another program's"
printf '%s\n' '<addContact><X-Rank>1</X-Rank><N Given="Gus" Family="Hill"/>' \
  '<TEL type="cell">5550700</TEL><NICKNAME>The Boss</NICKNAME></addContact>' \
  '<addContact><N Given="Hal"' > "$files/damaged.xml"
show "$files/damaged.xml"
d import "$files/damaged.xml"
d list
kill "$owner"
wait "$owner" 2>/dev/null || true
"$dir" drop

say "The log lines"
show_log "$from"
