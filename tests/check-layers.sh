#!/usr/bin/env bash
# Layers point one way: the workers (extract/, image_verify/, dat_download/), the adapter link
# (adapter/), the front end they report through (front_end/) and what lies below them (report/,
# verify/) include nothing of the window program (app/) or the console program (console/), and the
# console program nothing of the window's. Prints every include that breaks this.
set -u
root=${1:?usage: check-layers.sh SOURCE_FOLDER}
cd "$root" || exit 1
bad=$(grep -nE '#include[[:space:]]+"(\.\./)?(app|console)/' \
        extract image_verify dat_download adapter front_end report verify -r --include='*.cpp' --include='*.h'
      grep -nE '#include[[:space:]]+"(\.\./)?app/' console -r --include='*.cpp' --include='*.h')
if [ -n "$bad" ]; then
  echo "includes that reach up:"
  echo "$bad"
  exit 1
fi
echo "no worker, adapter or front-end file includes the window's or the console's code"
