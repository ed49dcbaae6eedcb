#!/bin/sh
# DSZ.COM for Linux: sends a file with lrzsz on standard input and output, so that the
# door's command tail works as it would with the DOS transfer program.
#
#   DSZ.COM port N speed S sx|sb|sz FILE
#
#   sx  Xmodem   sz --xmodem FILE  (or sx)
#   sb  Ymodem   sz --ymodem FILE  (or sb)
#   sz  Zmodem   sz FILE
#
# Port and speed are the door's; the line is already set up on standard input and
# output, so they are only checked to be numbers. FILE is found the DOS way: the exact
# name, else a letter-case variant in the current directory; it is sent under the name
# it has there. FILE may not hold "/" or begin with "-".
#
# Exit codes: the sender's; 2 for a command tail this adapter does not understand;
# 3 when FILE is not there; 127 when lrzsz is not installed.

me="DSZ.COM"

refuse() {
    echo "$me: $1" >&2
    echo "$me: usage: $me port N speed S sx|sb|sz FILE" >&2
    exit 2
}

number() {
    case $1 in
    '' | *[!0-9]*) return 1 ;;
    esac
    return 0
}

lower() {
    printf '%s' "$1" | tr 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' 'abcdefghijklmnopqrstuvwxyz'
}

[ $# -eq 6 ] || refuse "expected 6 words in the command tail, got $#"
[ "$1" = port ] || refuse "expected \"port\", got \"$1\""
number "$2" || refuse "port \"$2\" is not a number"
[ "$3" = speed ] || refuse "expected \"speed\", got \"$3\""
number "$4" || refuse "speed \"$4\" is not a number"
command=$(lower "$5")
file=$6
case $command in
sx) mode=--xmodem ;;
sb) mode=--ymodem ;;
sz) mode= ;;
*) refuse "unknown protocol command \"$5\"" ;;
esac
case $file in
'' | -* | */*) refuse "refusing the file name \"$file\"" ;;
esac

# The file as it exists here: the exact name first, then any letter-case variant.
found=
if [ -f "$file" ]; then
    found=$file
else
    wanted=$(lower "$file")
    for entry in ./* ./.[!.]* ./..?*; do
        [ -f "$entry" ] || continue
        name=${entry#./}
        if [ "$(lower "$name")" = "$wanted" ]; then
            found=$name
            break
        fi
    done
fi
if [ -z "$found" ]; then
    echo "$me: $file: no such file" >&2
    exit 3
fi

# lrzsz installs its sender as sz, some systems as lsz.
sender=
for candidate in sz lsz; do
    if command -v "$candidate" >/dev/null 2>&1; then
        sender=$(command -v "$candidate")
        break
    fi
done
if [ -z "$sender" ]; then
    echo "$me: lrzsz (sz or lsz) is not installed" >&2
    exit 127
fi

# Progress reports go to standard error; keep them to a terminal.
quiet=
[ -t 2 ] || quiet=-q

exec "$sender" $quiet $mode "$found"
