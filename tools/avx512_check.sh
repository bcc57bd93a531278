#!/usr/bin/env bash
# Checks the cell update's AVX-512 code on a machine without AVX-512. The update's pinned and
# agreement tests, a batch run of the sample files (its state dump against this machine's) and
# frognet-update-count run in Bochs, which emulates a Skylake-X processor (AVX-512 F, CD, BW,
# DQ, VL), under Debian's kernel from a small initramfs. Under Bochs the time stamp counter
# counts instructions, so frognet-update-count gives instructions per update for each
# instruction set. About 6 minutes; for developers, not part of the test command.
#   tools/avx512_check.sh [BUILD_DIR]     (default: build; Release, with FROGNET_BENCH)
# Exit status 0 when everything agrees, 1 when something does not, 2 when it cannot run; the
# emulator's serial log is kept in BUILD_DIR/avx512-check/serial.log.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$top/build}")
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  echo "avx512_check: $build is no build folder (configure one with cmake first)" >&2
  exit 2
fi
work="$build/avx512-check"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/frognet/avx512-check"

packages=(bochs bochs-sdl bochsbios vgabios isolinux syslinux-common xorriso cpio busybox-static)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo=(); [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

programs=(compute_pinned_test compute_agreement_test frognet-batch frognet-update-count)
cmake --build "$build" --target "${programs[@]}"

# Debian's kernel, unpacked once. Its serial console, initramfs and AVX-512 support are
# built in; no modules are needed.
kernel_package=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
if [[ -z "$kernel_package" ]]; then
  echo "avx512_check: apt knows no linux-image-amd64 here (apt-get update?)" >&2
  exit 2
fi
if [[ ! -f "$cache/$kernel_package/vmlinuz" ]]; then
  mkdir -p "$cache/$kernel_package"
  if ! (cd "$cache" && apt-get download -q "$kernel_package" && dpkg -x "$kernel_package"_*.deb unpacked); then
    echo "avx512_check: could not fetch and unpack $kernel_package" >&2
    exit 2
  fi
  cp "$cache"/unpacked/boot/vmlinuz-* "$cache/$kernel_package/vmlinuz"
  rm -rf "$cache/unpacked" "$cache/$kernel_package"_*.deb
fi

rm -rf "$work" && mkdir -p "$work/root"/{bin,proc,sys,dev,tmp,t} "$work/iso/isolinux"
root="$work/root"
cp /bin/busybox "$root/bin/"
for a in sh mount echo cat grep md5sum sync poweroff; do ln -s busybox "$root/bin/$a"; done
for p in "${programs[@]}"; do cp "$build/$p" "$root/t/"; done
cp "$top/data/struc01.zub" "$top/data/param01.zub" "$root/t/"
for lib in $(for p in "${programs[@]}"; do ldd "$build/$p"; done | grep -o '/[^ ]*' | sort -u); do
  mkdir -p "$root$(dirname "$lib")" && cp -L "$lib" "$root$lib"
done
batch=(./frognet-batch --struc struc01.zub --param param01.zub --generations 3000 --state)
native=$(cd "$root/t" && "${batch[@]}" "$work/native.json" >/dev/null 2>&1 && md5sum < "$work/native.json")
cat > "$root/init" <<EOF
#!/bin/sh
mount -t proc proc /proc; mount -t sysfs sys /sys; mount -t devtmpfs dev /dev
cd /t
echo "=== flags: \$(grep -m1 -o 'avx512[a-z]*' /proc/cpuinfo | sort -u | tr '\n' ' ')"
echo "=== pinned"; ./compute_pinned_test 2>&1 | grep '^\[  \(PASSED\|FAILED\)'
echo "=== dump \$(${batch[*]} /tmp/s.json >/dev/null 2>&1; md5sum < /tmp/s.json)"
echo "=== agreement"; ./compute_agreement_test 2>&1 | grep -v '^\[ RUN\|^\[       OK'
echo "=== count"; ./frognet-update-count .
echo "=== done"; sync; poweroff -f
EOF
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc 2>/dev/null | gzip -1 > "$work/iso/initrd.gz")
cp "$cache/$kernel_package/vmlinuz" "$work/iso/vmlinuz"
cp /usr/lib/ISOLINUX/isolinux.bin /usr/lib/syslinux/modules/bios/ldlinux.c32 "$work/iso/isolinux/"
# Bochs 2.7 reports a compacted XSAVE size the kernel rejects (it would then turn AVX off):
# without XSAVES and XSAVEC the kernel takes the standard layout, which Bochs gets right.
cat > "$work/iso/isolinux/isolinux.cfg" <<'EOF'
DEFAULT linux
PROMPT 0
TIMEOUT 0
LABEL linux
  KERNEL /vmlinuz
  APPEND initrd=/initrd.gz rdinit=/init console=ttyS0,115200 loglevel=4 nokaslr mitigations=off nosmp noapic clearcpuid=xsaves,xsavec
EOF
xorriso -as mkisofs -quiet -o "$work/boot.iso" -b isolinux/isolinux.bin -c isolinux/boot.cat \
        -no-emul-boot -boot-load-size 4 -boot-info-table "$work/iso" 2>/dev/null
cat > "$work/bochsrc" <<EOF
megs: 1024
cpu: model=corei7_skylake_x, count=1, ips=20000000
romimage: file=/usr/share/bochs/BIOS-bochs-latest
vgaromimage: file=/usr/share/bochs/VGABIOS-lgpl-latest
ata0: enabled=1, ioaddr1=0x1f0, ioaddr2=0x3f0, irq=14
ata0-master: type=cdrom, path=$work/boot.iso, status=inserted
boot: cdrom
display_library: sdl2
com1: enabled=1, mode=file, dev=$work/serial.log
log: $work/bochs.log
panic: action=fatal
error: action=ignore
info: action=ignore
clock: sync=none, time0=local
EOF
echo "booting the emulated Skylake-X (about 6 minutes; log: $work/serial.log)"
printf 'c\nquit\n' > "$work/debugger.rc"  # Debian's Bochs starts in its debugger
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 2700 \
  bochs -q -f "$work/bochsrc" -rc "$work/debugger.rc" > "$work/bochs.out" 2>&1 || true

set +e  # from here on every check is reported, not fatal
log="$work/serial.log"
failed=0
say() {  # say WHAT STATUS
  if [[ $2 == 0 ]]; then echo "ok      $1"; else echo "FAILED  $1"; failed=1; fi
}
section() { sed -n "/^=== $1/,/^=== /p" "$log" 2>/dev/null; }
passed() { section "$1" | grep -q '^\[  PASSED  \]' && ! section "$1" | grep -q '^\[  FAILED  \]'; }
grep -q '^=== flags:.*avx512bw.*avx512dq.*avx512f.*avx512vl' "$log" 2>/dev/null
say "the emulated processor has AVX-512 F, VL, DQ and BW" $?
section count | grep -q '^ *AVX3 '; say "the update runs on AVX3 there" $?
passed pinned; say "the pinned test" $?
grep -q "^=== dump $native" "$log" 2>/dev/null; say "the batch run's state dump equals this machine's" $?
passed agreement; say "the agreement test on every instruction set" $?
section count | sed '1d;$d'
exit $failed
