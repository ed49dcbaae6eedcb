#!/bin/sh
# Lays out a demo BBS node in ./demo (configuration, RURIDOZ.CFG, screen files and a
# table of a dozen boards) and starts the door there as a local logon.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
dalk=${1:-$top/build/dalk}
demo=$top/demo
mkdir -p "$demo"
cd "$demo"
printf 'GAP\r\n%s/\r\nDemo node\r\n\r\n0\r\n' "$demo" > DALK.CFG
printf 'LEVEL=0\r\n' > RURIDOZ.CFG
for f in DALK.ANS DALK.ASC DALKFTP.ANS DALKFTP.ASC DSZ.COM; do
  [ -f "$top/share/$f" ] && cp "$top/share/$f" .
done
if [ ! -f DALK.DBF ]; then
  python3 "$top/scripts/demo_boards.py" "$demo"
  tool=$(dirname "$dalk")/bench/dbase_tool
  [ -x "$tool" ] && "$tool" index "$demo" >/dev/null
fi
echo "Starting the door as a local logon (the menu's Q returns here)."
DALK_SHELL=1 exec "$dalk" DALK.CFG /L
