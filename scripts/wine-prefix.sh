#!/usr/bin/env bash
# Prepares the template Wine prefix for the tests (once per machine, cached):
# 64-bit, null graphics driver (headless), no Gecko/Mono prompts, and font
# substitutes so the Japanese dialog fonts render with a CJK font.
# Prints the template's path on its last line.
set -euo pipefail
WINE=${WINE:-/usr/lib/wine/wine64}
CACHE=${QOR_CACHE:-$HOME/.cache/veltrano-connect}
here=$(cd "$(dirname "$0")" && pwd)
key=$( ("$WINE" --version 2>/dev/null; cat "$0") | sha1sum | cut -c1-12)
tmpl="$CACHE/wine-template-$key"
if [ -f "$tmpl/.complete" ]; then echo "$tmpl"; exit 0; fi
rm -rf "$tmpl"; mkdir -p "$CACHE"
export WINEPREFIX="$tmpl" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
"$WINE" wineboot -i >/dev/null 2>&1 || true
wineserver -w
reg() { "$WINE" reg add "$@" /f >/dev/null 2>&1; }
reg 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null
# The font list is read whole first: with pipefail, grep -q ending the pipe
# early would make fc-list die of SIGPIPE and pick the fallback at random.
families=$(fc-list : family 2>/dev/null || true)
case "$families" in
  *"Noto Sans CJK JP"*) font="Noto Sans CJK JP" ;;
  *) font="IPAGothic" ;;
esac
FS='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
for f in "MS UI Gothic" "MS Shell Dlg" "MS Shell Dlg 2" "Meiryo UI" "Meiryo" "Yu Gothic UI" "MS Gothic" "MS PGothic" \
         "ＭＳ Ｐゴシック" "ＭＳ ゴシック" "メイリオ" "Segoe UI" "Tahoma"; do
  reg "$FS" /v "$f" /t REG_SZ /d "$font"
done
wineserver -w
touch "$tmpl/.complete"
echo "$tmpl"
