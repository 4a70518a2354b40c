#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer + ASan + UBSan) and runs each
# for the given seconds (default 60) on a seed corpus made here.
#   fuzz/run.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
. scripts/deps.sh
vistrel_install_missing clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVISTREL_FUZZ=ON -DVISTREL_TESTS=OFF -DVISTREL_SANITIZE=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_picture fuzz_listfile fuzz_profile fuzz_integer fuzz_commandline

corpus=build-fuzz/corpus
rm -rf "$corpus"; mkdir -p "$corpus"/{picture,listfile,profile,integer,commandline}
# Pictures: the first byte picks the decoder (0 bmp, 1 ico, 2 jpg, 3 emf, 4 wmf).
seed() { { printf "\\x$(printf %02x "$1")"; cat "$2"; } > "$corpus/picture/$(basename "$2")"; }
seed 0 examples/plasma.bmp; seed 1 examples/icon.ico; seed 2 examples/sunset.jpg
[ -f examples/demo.emf ] && seed 3 examples/demo.emf
[ -f examples/demo.wmf ] && seed 4 examples/demo.wmf
cp examples/demo.dat "$corpus/listfile/"
printf 'object ListData\n  Title = a\n  Left = $10\n  object Image1\n    FileName = x=y.jpg\n    Comment = c\n  end\nend\n' > "$corpus/listfile/small.dat"
printf '[List]\r\nNumber=2\r\n1=a.jpg\r\n2="b c.bmp"\r\n[Comment]\r\n1=x\r\n[Misc]\r\nTimer=5\r\n' > "$corpus/profile/v.ini"
for v in 0 -1 '$FFFFFFFF' 0x10 ' 42' 2147483648 '+7'; do printf '%s' "$v" > "$corpus/integer/$(echo "$v" | md5sum | cut -c1-8)"; done
printf 'vistrel "/D=C:\\my list.dat" /a+ /I=$3E8 "" pic" "1.jpg' > "$corpus/commandline/1"

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp
status=0
targets=${FUZZ_TARGETS:-picture listfile profile integer commandline}
for target in $targets; do
  mkdir -p build-fuzz/findings/$target
  echo "== fuzz_$target for ${seconds}s"
  build-fuzz/fuzz/fuzz_$target "$corpus/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -max_len=1048576 -artifact_prefix=build-fuzz/findings/$target/ -print_final_stats=1 2>&1 \
    | grep -E "^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::average_exec_per_sec|==[0-9]+==ERROR|SUMMARY)" || true
  [ -z "$(ls -A build-fuzz/findings/$target)" ] || { echo "findings in build-fuzz/findings/$target"; status=1; }
done
exit $status
