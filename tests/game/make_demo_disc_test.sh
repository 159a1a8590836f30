#!/bin/sh
# The disc tool on the demo game's sample source: two runs into two folders write the
# same files byte for byte, and a bad line stops it with status 1 naming the line.
#   make_demo_disc_test.sh <make_demo_disc> <sample source> <scratch folder>
tool=$1 source=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch" || exit 1
"$tool" "$source" "$scratch/a" || { echo "first run failed"; exit 1; }
"$tool" "$source" "$scratch/b" || { echo "second run failed"; exit 1; }
test -f "$scratch/a/Maps/DE31000000000001.map" || { echo "no map written"; exit 1; }
diff -r "$scratch/a" "$scratch/b" || { echo "the two runs differ"; exit 1; }

printf 'region ww\noffer ww eng eng\ngame\nregion A 0 0 x 1 FFFFFF\n' > "$scratch/bad.txt"
out=$("$tool" "$scratch/bad.txt" "$scratch/c" 2>&1)
code=$?
test $code -eq 1 || { echo "a bad line exits with $code"; exit 1; }
case "$out" in
  *'line 4: "x" is not a number'*) ;;
  *) echo "unexpected message: $out"; exit 1 ;;
esac
test ! -e "$scratch/c" || { echo "a bad source still wrote a disc"; exit 1; }
echo ok
