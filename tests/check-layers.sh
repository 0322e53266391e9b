#!/usr/bin/env bash
# Layers point one way, and only the seams know the system:
# - each folder includes only its own files and those of the layers below it (the table below):
#   text/ at the bottom, then the system's seams (platform/), the image's checks and formats
#   (verify/, image_format/), what the workers report (report/), the front end they report through
#   (front_end/) and the adapter link (adapter/), then the workers, each on its own (but that the
#   extraction converts a dump to RVZ with image_convert/'s ConvertImage), and the two
#   programs (app/, console/) on top, neither including the other's code;
# - inside the console program, main.cpp sits on top of its commands: it defines nothing but main
#   (and static helpers), so no command can call back into it;
# - outside platform/windows/ and platform/linux/ (and the window, app/, which is Windows' own), no
#   core file includes a system header or asks which system it is built for.
# Prints every line that breaks this.
set -u
root=${1:?usage: check-layers.sh SOURCE_FOLDER}
cd "$root" || exit 1

# What each folder may include besides itself. A folder not listed here is not checked.
declare -A below=(
  [text]=""
  [platform]="text"
  [verify]="platform text image_format"
  [image_format]="platform text verify"
  [report]="verify image_format platform text"
  [front_end]="platform text"
  [adapter]="front_end platform text"
  # The extraction saves a dump as RVZ through the conversion.
  [extract]="image_convert adapter front_end report verify image_format platform text"
  [image_verify]="front_end report verify image_format platform text"
  [dat_download]="front_end report verify platform text"
  [image_convert]="front_end report verify image_format platform text"
  [console]="extract image_verify dat_download image_convert adapter front_end report verify image_format platform text"
  [app]="extract image_verify dat_download image_convert adapter front_end report verify image_format platform text"
)

# Each include of a project file (a path with a folder in it), as "file:line:folder it reaches".
reach_up=""
for folder in "${!below[@]}"; do
  [ -d "$folder" ] || continue
  allowed=" $folder ${below[$folder]} "
  while IFS= read -r hit; do
    [ -n "$hit" ] || continue
    file=${hit%%:*}
    target=$(echo "$hit" | sed -E 's/.*#include[[:space:]]+"([^"]+)".*/\1/')
    # The folder the path reaches: "../x/y.h" from the file's own folder, "x/y.h" from the top
    # when x is a top folder, else a file beside this one or in a folder below it.
    first=${target%%/*}
    if [ "${target#../}" = "$target" ] && [ -n "${below[$first]+set}" ] && [ "$first" != "$target" ]; then
      top=$first
    else
      resolved=$(realpath -m --relative-to=. "$(dirname "$file")/$target")
      top=${resolved%%/*}
    fi
    [ -n "${below[$top]+set}" ] || continue  # generated files (version.h) and the like
    case "$allowed" in *" $top "*) continue ;; esac
    reach_up+="$hit"$'\n'
  done < <(grep -rnE '#include[[:space:]]+"[^"]+"' "$folder" --include='*.cpp' --include='*.h')
done

# Anything but main, and static helpers, defined at the top level of the console's main.cpp.
main_defines=$(grep -nE '^[A-Za-z_][^;]*\([^;]*$' console/main.cpp | grep -vE '^[0-9]+:(static |int main\()')

core="text extract image_verify dat_download image_convert image_format adapter front_end report verify console platform"
present=$(for f in $core; do [ -d "$f" ] && echo "$f"; done)
system_headers='windows|winhttp|xmllite|shlwapi|shlobj|shellapi|bcrypt|io|unistd|pthread|fcntl|dirent|signal|iconv|glob|pwd|sys/[a-z]+|libxml/[a-z]+|curl/[a-z]+|openssl/[a-z]+|nettle/[a-z]+|ftdi|libftdi1/ftdi|systemd/[a-z-]+'
system=$(grep -rnE "#include[[:space:]]+<($system_headers)\.h>|_WIN32|__linux__" $present \
           --include='*.cpp' --include='*.h' | grep -vE '^platform/(windows|linux)/')
bad=0
if [ -n "$reach_up" ]; then
  echo "includes that reach up:"
  printf '%s' "$reach_up"
  bad=1
fi
if [ -n "$main_defines" ]; then
  echo "console/main.cpp defines what its commands could call back into (it belongs in a file both use):"
  echo "$main_defines"
  bad=1
fi
if [ -n "$system" ]; then
  echo "system code outside platform/windows and platform/linux:"
  echo "$system"
  bad=1
fi
[ $bad -eq 0 ] && echo "every include points down the layers and console/main.cpp defines only main; only platform/windows and platform/linux know the system"
exit $bad
