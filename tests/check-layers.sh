#!/usr/bin/env bash
# Layers point one way, and only the seams know the system:
# - the workers (extract/, image_verify/, image_convert/, dat_download/), the adapter link (adapter/),
#   the front end they report through (front_end/) and what lies below them (report/, verify/,
#   image_format/, platform/) include
#   nothing of the window program (app/) or the console program (console/), and the console program
#   nothing of the window's;
# - outside platform/windows/ and platform/linux/ (and the window, app/, which is Windows' own), no
#   core file includes a system header or asks which system it is built for.
# Prints every line that breaks this.
set -u
root=${1:?usage: check-layers.sh SOURCE_FOLDER}
cd "$root" || exit 1
core="extract image_verify image_convert dat_download adapter front_end report verify image_format console platform"
up=$(grep -nE '#include[[:space:]]+"(\.\./)*(app|console)/' \
        extract image_verify image_convert dat_download adapter front_end report verify image_format platform -r --include='*.cpp' --include='*.h'
     grep -nE '#include[[:space:]]+"(\.\./)*app/' console -r --include='*.cpp' --include='*.h')
system_headers='windows|winhttp|xmllite|shlwapi|shlobj|shellapi|bcrypt|io|unistd|pthread|fcntl|dirent|signal|iconv|glob|pwd|sys/[a-z]+|libxml/[a-z]+|curl/[a-z]+|openssl/[a-z]+|nettle/[a-z]+|ftdi|libftdi1/ftdi|systemd/[a-z-]+'
system=$(grep -rnE "#include[[:space:]]+<($system_headers)\.h>|_WIN32|__linux__" $core \
           --include='*.cpp' --include='*.h' | grep -vE '^platform/(windows|linux)/')
bad=0
if [ -n "$up" ]; then
  echo "includes that reach up:"
  echo "$up"
  bad=1
fi
if [ -n "$system" ]; then
  echo "system code outside platform/windows and platform/linux:"
  echo "$system"
  bad=1
fi
[ $bad -eq 0 ] && echo "no worker, adapter or front-end file includes the window's or the console's code; only platform/windows and platform/linux know the system"
exit $bad
