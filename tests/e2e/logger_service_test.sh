#!/usr/bin/env bash
# `tmxlog install-service` and `remove-service` as a user runs them: the
# unit and its link in ~/.config/systemd/user, the service manager asked to
# load and start it (a stand-in systemctl on PATH notes what it is asked),
# and the whole taken away again. The unit must be one systemd reads.
. "$(dirname "$0")/lib.sh"
TMXLOG=${TMXLOG-}
[ -x "$TMXLOG" ] || { echo "ok (skipped: no tmxlog binary)"; exit 0; }
mkdir -p "$TMX_DIR/bin" "$TMX_DIR/fake"
cp "$TMXLOG" "$TMX_DIR/bin/tmxlog"
installed=$TMX_DIR/bin/tmxlog
units=$HOME/.config/systemd/user
unit=$units/tmxlog-switch-on.service
cat > "$TMX_DIR/fake/systemctl" <<EOS
#!/bin/sh
echo "\$*" >> "$TMX_DIR/systemctl.calls"
exit \${FAKE_STATUS:-0}
EOS
chmod +x "$TMX_DIR/fake/systemctl"
export PATH="$TMX_DIR/fake:$PATH"
unset XDG_CONFIG_HOME

# The build's own copy is refused, as for init.
out=$("$TMXLOG" install-service 2>&1) && fail "the build's copy installed a service: $out"
case $out in *"install-service with the installed one"*) ;; *) fail "build copy: $out" ;; esac
[ -e "$unit" ] && fail "a unit was written for the build's copy"

log="$TMX_DIR/my logs/100% A.LOG"
out=$("$installed" install-service --log "$log") || fail "install-service failed: $out"
expect_eq "$out" "tmxlog: $unit is installed and running: a switch-on goes to $log at each boot and resume" "install says"
[ -f "$unit" ] || fail "no unit"
expect_eq "$(readlink "$units/default.target.wants/tmxlog-switch-on.service")" "$unit" "the link that enables it"
grep -qx "ExecStart=\"$installed\" listen --log \"$TMX_DIR/my logs/100%% A.LOG\"" "$unit" ||
  fail "ExecStart: $(grep ExecStart "$unit")"
expect_eq "$(cat "$TMX_DIR/systemctl.calls")" "--user daemon-reload
--user restart tmxlog-switch-on.service" "systemctl calls"
[ -d "$TMX_DIR/my logs" ] || fail "the log's folder was not made"
# systemd itself reads the unit as written (the command and its quoting).
if command -v systemd-analyze > /dev/null; then
  mkdir -p "$TMX_DIR/verify"
  sed 's/^WantedBy=.*//' "$unit" > "$TMX_DIR/verify/tmxlog-switch-on.service"
  systemd-analyze verify --man=no "$TMX_DIR/verify/tmxlog-switch-on.service" > "$TMX_DIR/verify.out" 2>&1 ||
    fail "systemd-analyze: $(cat "$TMX_DIR/verify.out")"
fi

# Installed again without a service manager to ask: the files are there,
# and it says when it starts.
rm -f "$TMX_DIR/systemctl.calls"
out=$(FAKE_STATUS=1 "$installed" install-service) || fail "install without a manager failed: $out"
expect_eq "$out" "tmxlog: $unit is installed; it starts at your next login (systemctl --user could not start it now)" "install without a manager"
grep -q "listen --log \"$HOME/.local/share/tmxlog/ACTIVITY.LOG\"" "$unit" || fail "default log: $(grep ExecStart "$unit")"

rm -f "$TMX_DIR/systemctl.calls"
out=$("$installed" remove-service) || fail "remove-service failed: $out"
expect_eq "$out" "tmxlog: $unit is stopped and removed; the log stays" "remove says"
[ -e "$unit" ] || [ -L "$units/default.target.wants/tmxlog-switch-on.service" ] && fail "left after remove"
expect_eq "$(cat "$TMX_DIR/systemctl.calls")" "--user stop tmxlog-switch-on.service
--user daemon-reload" "systemctl calls of remove"
out=$("$installed" remove-service 2>&1) && fail "a second remove succeeded"
expect_eq "$out" "tmxlog: $unit: no such service installed" "second remove"

# A unit of the same name that tmxlog did not write is left alone.
printf '[Service]\nExecStart=/bin/true\n' > "$unit"
out=$("$installed" remove-service 2>&1) && fail "removed a unit of another"
expect_eq "$out" "tmxlog: $unit: not made by tmxlog install-service; left as it is" "another's unit"
[ -f "$unit" ] || fail "another's unit was removed"
echo "ok"
