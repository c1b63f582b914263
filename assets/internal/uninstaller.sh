#!/bin/sh
# zendrel uninstaller: unregisters the service and removes the installation folder.
# The here-document takes the folder literally, whatever characters it holds.
PREFIX=$(cat <<'ZENDREL_PREFIX_END'
{{.Prefix}}
ZENDREL_PREFIX_END
)
if [ -z "$PREFIX" ]; then
  echo '"PREFIX cannot be empty"'
  exit 1
fi
case "$PREFIX" in
  /*) ;;
  *) echo '"PREFIX is not an absolute path"'; exit 1 ;;
esac
echo 'This is a zendrel uninstaller and it will'
echo
echo '- Unregister zendrel service'
echo "- Remove \"$PREFIX\" COMPLETELY"
echo
echo 'DO NOT FORGET TO BACKUP CONFIGURATIONS if you will re-install zendrel later'
echo
printf 'Are you sure to continue? [y/N]: '
read -r yn
case "$yn" in
  y|Y) ;;
  *) echo '"Cancelled"'; exit 1 ;;
esac
"$PREFIX/bin/zendrel" service uninstall
sleep 1
rm -rf -- "$PREFIX"
echo 'Complete'
