#!/usr/bin/env bash
# Needs the Debian packages imagemagick and qrencode.
# Regenerates Quellory's artwork in this directory: the application icon in every size it ships in, and the
# download code of the mobile edition. The PNGs are committed; the build only reads them.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
icon_sizes=(16 24 32 48 64 72 96 128)
download_address="http://www.quellory.com/android/"
# Each icon is drawn this many times larger and averaged down, so edge pixels get their true coverage.
oversampling=8

# Prints the ImageMagick drawing of the magnifying glass at one pixel size. Every size is drawn from the shapes
# themselves rather than scaled from a big picture, and strokes have a floor so small sizes stay legible.
icon_drawing()
{
    awk -v S="$1" -v K="$oversampling" '
        function max(a, b) { return a > b ? a : b }
        # Design units are pixels of the finished icon with whole numbers on pixel edges; ImageMagick puts pixel centres
        # on whole numbers of the oversampled canvas.
        function px(v) { return sprintf("%.3f", v * K - 0.5) }
        function disc(colour, x, y, r) {
            printf "stroke none fill %s circle %s,%s %s,%s\n", colour, px(x), px(y), px(x + r), px(y)
        }
        function handle(colour, width) {
            printf "fill none stroke %s stroke-width %.3f line %s,%s %s,%s\n", \
                colour, width * K, px(cx), px(cy), px(ex), px(ey)
        }
        function arc(colour, width, r, from, to) {
            printf "fill none stroke %s stroke-width %.3f ellipse %s,%s %.3f,%.3f %d,%d\n", \
                colour, width * K, px(cx), px(cy), r * K, r * K, from, to
        }
        BEGIN {
            outline = S <= 24 ? 0.9 : max(1, S / 48)
            inner = S <= 24 ? 0.6 : outline
            band = max(1.2, 0.07 * S)
            grip = max(2.4, 0.15 * S)
            # Centre and radius on half pixels keep the ring edges sharp where they run straight.
            cx = cy = int(0.41 * S * 2 + 0.5) / 2
            ring = int((0.34 * S + cx) + 0.5) - cx
            lens = ring - outline - band - inner
            reach = (0.93 * S - cx) * sqrt(2) - grip / 2 - outline
            ex = cx + reach / sqrt(2); ey = cy + reach / sqrt(2)

            print "stroke-linecap round"
            handle("#b3560b", grip + 2 * outline)
            disc("#b3560b", cx, cy, ring)
            handle("#f28c1e", grip)
            disc("#f28c1e", cx, cy, ring - outline)
            # A lighter sheen on the upper left of the ring; below 32 px the ring has no room for it.
            if (S >= 32)
                arc("#f8b060", 0.35 * band, ring - outline - band / 2, 195, 255)
            disc("#b3560b", cx, cy, lens + inner)
            # A darker crescent low on the right gives the lens depth; a white glint on the upper left makes it shine.
            disc("#b6d8f3", cx, cy, lens)
            disc("#cfe8fb", cx - 0.07 * lens, cy - 0.07 * lens, 0.9 * lens)
            arc("#ffffffd9", max(1, 0.2 * lens), 0.66 * lens, 200, 250)
        }'
}

mkdir -p "$here/icons"
for size in "${icon_sizes[@]}"; do
    canvas=$((size * oversampling))
    convert -size "${canvas}x${canvas}" xc:none -draw "$(icon_drawing "$size")" -scale "${size}x${size}" \
        -strip -define png:exclude-chunks=date,time "PNG32:$here/icons/quellory-$size.png"
done

# Version 3 at quartile error correction, seven pixels a module, centred with a quiet zone of over five modules.
qrencode --symversion=3 --level=Q --size=1 --margin=0 --output=- "$download_address" |
    convert - -filter point -resize 700% -background white -gravity center -extent 280x280 \
        -type TrueColor -strip -define png:exclude-chunks=date,time -define png:color-type=2 \
        "PNG24:$here/downloadcode.png"
