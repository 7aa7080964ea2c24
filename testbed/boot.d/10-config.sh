# The configuration manager and the store: the stand-in creates the store; a process reads and changes settings.
cfgmgr_journal=/var/log/testbed/cfgmgr.journal
say "The configuration manager (stand-in) starts and creates the configuration store"
from=$(($(log_lines) + 1))
"$bin/cfgmgr-standin" --fixture "$here/peers/cfgmgr/handset.fixture" \
  --journal "$cfgmgr_journal" | sed -u 's/^/   /' &
for _ in $(seq 500); do "$bin/cfgmgr-ctl" ping >/dev/null 2>&1 && break; sleep 0.01; done
echo "   $("$bin/cfgmgr-ctl" status | sed 's/^ok //')"
echo "   (16 numbers: every section's semaphore, all free)"

say "A handset process reads the syslog settings"
"$bin/cfg-client" show-syslog | sed 's/^/   /'

say "It raises module 3's trace level: setSyslogSettings changes section 6"
"$bin/cfg-client" set-trace-level 3 6 | sed 's/^/   /'
echo "   /etc/syslogflash.cfg now holds $(stat -c %s /etc/syslogflash.cfg) bytes (the syslog record)"
echo "   the same change again sends nothing:"
"$bin/cfg-client" set-trace-level 3 6 | sed 's/^/   /'

say "It sets a language the validator refuses: logged, stored and announced all the same"
"$bin/cfg-client" set-language 7 | sed 's/^/   /'

say "What the configuration manager received"
"$bin/cfgmgr-ctl" sync >/dev/null
"$bin/cfgmgr-ctl" journal "$cfgmgr_journal" | sed 's/^/   /'

say "The log lines"
show_log "$from"

