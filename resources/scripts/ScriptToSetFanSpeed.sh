#!/bin/sh
# Runs every fan of the machine at its maximum speed, through the bundle's SMC tool; with the
# argument "auto" it gives the fans back to the system's automatic control.
cd "$(dirname "$0")" || exit 1
smc=./smc-command/smc
fans=$("$smc" -k FNum -n) || exit 2
i=0
status=0
while [ "$i" -lt "$fans" ]; do
  if [ "$1" = auto ]; then
    "$smc" -k "F${i}Md" -d 0 || status=2
  else
    max=$("$smc" -k "F${i}Mx" -n) || exit 2
    "$smc" -k "F${i}Tg" -d "$max" || exit 2
    "$smc" -k "F${i}Md" -d 1 || exit 2
  fi
  i=$((i + 1))
done
exit $status
