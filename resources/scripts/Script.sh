#!/bin/sh
# Opens Siri for the Siri test, so that the operator can speak to it, and says what it did.
if [ "$(uname -s)" = Darwin ] && open -a Siri 2>/dev/null; then
  echo "Siri opened"
else
  echo "Siri is not on this system"
fi
