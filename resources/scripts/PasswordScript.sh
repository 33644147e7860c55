#!/bin/sh
# Runs the script named by the first argument, with the arguments after it. The SMC tool needs
# no password here, so this script holds none and asks for none.
script=$1
[ -n "$script" ] || { echo "usage: PasswordScript.sh SCRIPT [ARGUMENT...]" >&2; exit 1; }
shift
exec /bin/sh "$script" "$@"
