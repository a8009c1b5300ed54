#!/usr/bin/env bash
# Makes the benchmark's corpus with Debian's tools: photo-like JPEGs at 4000 x 3000 and 6000 x 4000,
# camera-like JPEGs with EXIF previews, GIFs and BMPs at 1024 x 768, photos of 6, 24, 50 and 144 MP for the viewer, folders of 1,000 to
# 1,000,000 mixed entries, and folders of heavy pictures (42 EMFs of 300,000 ellipses, 42 JPEGs of
# 65500 x 65500).
#
#   bench/make-corpus.sh [--corpus DIR] [--bench PROGRAM] [--force]
#
# DIR defaults to $XDG_CACHE_HOME/pixolet-bench (~/.cache/pixolet-bench). The corpus is made once;
# a finished one carries a stamp and is left alone unless --force is given. PROGRAM is the built
# pixolet-bench (build/bin/pixolet-bench by default), which writes the JPEG larger than memory.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
corpus_version=3

# --picture W H SEED OUT: one photo-like picture; OUT ends in .jpg (quality 90), .gif, .bmp or
# .ppm. Runs as a child of the main script so that the pictures are made in parallel.
if [ "${1:-}" = "--picture" ]; then
  W=$2 H=$3 seed=$4 out=$5
  [ -s "$out" ] && exit 0
  t=$(mktemp -d "$(dirname "$out")/.picture.XXXXXX")
  trap 'rm -rf "$t"' EXIT
  # One octave of a 1/f texture: noise at 1/s of the size, softened, then enlarged.
  octave() {
    local s=$1 a=$2 sd=$3 f=$4
    vips gaussnoise "$t/n.v" $((W / s + 4)) $((H / s + 4)) --sigma "$a" --mean 0 --seed "$sd"
    if [ "$s" -gt 1 ]; then
      vips gaussblur "$t/n.v" "$t/b.v" 0.8
      vips resize "$t/b.v" "$t/r.v" "$s" --kernel cubic
      rm -f "$t/b.v"
    else
      mv "$t/n.v" "$t/r.v"
    fi
    vips crop "$t/r.v" "$f" 0 0 "$W" "$H"
    rm -f "$t/n.v" "$t/r.v"
  }
  octave 256 90 $((seed * 16 + 1)) "$t/o1.v"
  octave 64 55 $((seed * 16 + 2)) "$t/o2.v"
  octave 16 28 $((seed * 16 + 3)) "$t/o3.v"
  octave 4 12 $((seed * 16 + 4)) "$t/o4.v"
  octave 1 5 $((seed * 16 + 5)) "$t/o5.v"
  # Hard edges, as objects against a background have: a threshold of a middle octave.
  vips relational_const "$t/o2.v" "$t/mask.v" more 25
  vips gaussblur "$t/mask.v" "$t/edge.v" 1.0
  vips linear "$t/edge.v" "$t/o6.v" 0.25 0
  rm -f "$t/mask.v" "$t/edge.v"
  vips sum "$t/o1.v $t/o2.v $t/o3.v $t/o4.v $t/o5.v $t/o6.v" "$t/lum.v"
  rm -f "$t"/o?.v
  # Colour: two slow chroma fields over the luminance.
  octave 128 40 $((seed * 16 + 6)) "$t/cb.v"
  octave 128 40 $((seed * 16 + 7)) "$t/cr.v"
  vips bandjoin "$t/lum.v $t/cb.v $t/cr.v" "$t/ycc.v"
  rm -f "$t/lum.v" "$t/cb.v" "$t/cr.v"
  printf '3 3 1 0\n1 0 1.2\n1 -0.3 -0.6\n1 1.6 0\n' >"$t/m.mat"
  vips recomb "$t/ycc.v" "$t/rgb.v" "$t/m.mat"
  rm -f "$t/ycc.v"
  vips linear "$t/rgb.v" "$t/l.v" "1 1 1" "$((110 + seed * 7 % 40)) $((115 + seed * 5 % 30)) $((100 + seed * 11 % 50))"
  rm -f "$t/rgb.v"
  vips cast "$t/l.v" "$t/u.v" uchar
  vips ppmsave "$t/u.v" "$t/p.ppm"
  rm -f "$t/l.v" "$t/u.v"
  case ${out,,} in
    *.jpg) cjpeg -quality 90 -outfile "$t/out" "$t/p.ppm" ;;
    *.gif) vips gifsave "$t/p.ppm" "$t/out.gif" && mv "$t/out.gif" "$t/out" ;;
    *.bmp) ppmtobmp "$t/p.ppm" >"$t/out" 2>/dev/null ;;
    *.ppm) mv "$t/p.ppm" "$t/out" ;;
  esac
  mv "$t/out" "$out"
  exit 0
fi

corpus=${XDG_CACHE_HOME:-$HOME/.cache}/pixolet-bench
bench=$here/../build/bin/pixolet-bench
force=0
while [ $# -gt 0 ]; do
  case $1 in
    --corpus) corpus=$2; shift 2 ;;
    --bench) bench=$2; shift 2 ;;
    --force) force=1; shift ;;
    *) echo "usage: $0 [--corpus DIR] [--bench PROGRAM] [--force]" >&2; exit 2 ;;
  esac
done

stamp="$corpus/corpus.stamp"
if [ "$force" = 0 ] && [ -f "$stamp" ] && [ "$(head -n1 "$stamp")" = "pixolet-bench corpus $corpus_version" ]; then
  echo "Corpus ready in $corpus"
  exit 0
fi

. "$here/../scripts/deps.sh"
pixolet_install "${PIXOLET_BENCH_PACKAGES[@]}"
if [ ! -x "$bench" ]; then
  echo "$bench is missing: build Pixolet first (bench/run.sh does), or name it with --bench" >&2
  exit 1
fi

echo "Making the corpus in $corpus"
# Pictures already made are kept (they take the time); --force makes them again.
[ "$force" = 1 ] && rm -rf "$corpus"
rm -f "$stamp"
mkdir -p "$corpus"
work="$corpus/.work"
rm -rf "$work"
mkdir -p "$work"
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8   # a 6000 x 4000 picture takes about 1 GB of intermediates

# The pictures: a texture of its own for each, named in upper case as cameras name them.
mkdir -p "$corpus/photos-4000" "$corpus/photos-6000" "$corpus/gif-1024" "$corpus/bmp-1024" "$corpus/small" \
  "$corpus/large"
{
  for n in $(seq -w 1 42); do
    printf '6000 4000 %d %s\n' "$((100 + 10#$n))" "$corpus/photos-6000/PHOTO_$n.JPG"
    printf '4000 3000 %d %s\n' "$((10#$n))" "$corpus/photos-4000/PHOTO_$n.JPG"
    printf '1024 768 %d %s\n' "$((200 + 10#$n))" "$corpus/gif-1024/PICTURE_$n.GIF"
    printf '1024 768 %d %s\n' "$((300 + 10#$n))" "$corpus/bmp-1024/PICTURE_$n.BMP"
  done
  printf '320 240 999 %s\n' "$work/small.ppm"
  printf '3000 2000 401 %s\n' "$corpus/large/PHOTO_6MP.JPG"
  printf '8660 5773 402 %s\n' "$corpus/large/PHOTO_50MP.JPG"
} | xargs -P "$jobs" -L 1 bash -c '"$0" --picture "$@"' "$here/make-corpus.sh"
# The largest alone: its intermediates take several GB.
"$here/make-corpus.sh" --picture 14700 9800 403 "$corpus/large/PHOTO_144MP.JPG"

# Camera-like JPEGs: the photos as a camera writes them, with EXIF (maker, model, orientation) and a
# 160 x 120 preview in IFD1. A 4:3 picture fills its preview; a 3:2 or 16:9 one is padded into it with
# black bars, as cameras do. One in seven is turned (orientation 6), its preview stored unturned.
#   camera_picture N SOURCE ASPECT OUT
camera_picture() {
  local n=$1 source=$2 aspect=$3 out=$4
  [ -s "$out" ] && return 0
  local t
  t=$(mktemp -d "$(dirname "$out")/.camera.XXXXXX")
  if [ "$aspect" = 16:9 ]; then
    vips crop "$source" "$t/c.ppm" 0 375 4000 2250
    cjpeg -quality 90 -outfile "$t/out.jpg" "$t/c.ppm"
  else
    cp "$source" "$t/out.jpg"
  fi
  vips thumbnail "$t/out.jpg" "$t/t.ppm" 160 --height 120
  local h
  h=$(vipsheader -f height "$t/t.ppm")
  vips embed "$t/t.ppm" "$t/p.ppm" 0 $(((120 - h) / 2)) 160 120 --extend black
  cjpeg -quality 75 -outfile "$t/preview.jpg" "$t/p.ppm"
  local orientation=1
  [ $((10#$n % 7)) = 0 ] && orientation=6
  exiftool -q -overwrite_original -Make=Pixcam -Model=PX-1 "-Orientation#=$orientation" \
    -DateTimeOriginal="2026:06:$(printf %02d $((10#$n % 28 + 1))) 12:00:00" "-ThumbnailImage<=$t/preview.jpg" "$t/out.jpg"
  mv "$t/out.jpg" "$out"
  rm -rf "$t"
}
mkdir -p "$corpus/camera"
for n in $(seq -w 1 42); do
  case $((10#$n % 3)) in
    0) camera_picture "$n" "$corpus/photos-4000/PHOTO_$n.JPG" 4:3 "$corpus/camera/DSC_$n.JPG" ;;
    1) camera_picture "$n" "$corpus/photos-6000/PHOTO_$n.JPG" 3:2 "$corpus/camera/DSC_$n.JPG" ;;
    2) camera_picture "$n" "$corpus/photos-4000/PHOTO_$n.JPG" 16:9 "$corpus/camera/DSC_$n.JPG" ;;
  esac
done

# Heavy pictures: metafiles that take a renderer long, and a JPEG of 65500 x 65500 (4.3 gigapixels).
mkdir -p "$corpus/heavy"
python3 "$here/make-heavy.py" "$corpus/heavy"
if [ ! -s "$corpus/heavy/huge.jpg" ]; then
  "$bench" --make-jpeg 65500 65500 "$corpus/heavy/huge.jpg.part"
  mv "$corpus/heavy/huge.jpg.part" "$corpus/heavy/huge.jpg"
fi

# A few small pictures and other files: the entries of the large folders are links to them.
cjpeg -quality 90 -outfile "$corpus/small/small.jpg" "$work/small.ppm"
vips gifsave "$work/small.ppm" "$corpus/small/small.gif"
ppmtobmp "$work/small.ppm" >"$corpus/small/small.bmp" 2>/dev/null
pamscale -xyfit 64 64 "$work/small.ppm" | pnmquant 256 2>/dev/null | pamtowinicon >"$corpus/small/small.ico" 2>/dev/null
printf 'Holiday notes.\n' >"$corpus/small/note-a.txt"
printf 'Shopping list: bread, milk.\n' >"$corpus/small/note-b.txt"
rm -rf "$work"

# Folders made of hard links (copies where the file system has none), so they take little disk.
#   link_folder DIR COUNT SOURCE:NAME... (NAME may hold %d, the number of the entry)
# The entries take the SOURCE:NAME pairs in turn. A file system caps the links to one file (65,000 on
# ext4): past that, the links go to a fresh copy of the source kept beside it.
link_folder() {
  perl -e '
    use strict; use warnings; use File::Copy; use Errno qw(EMLINK);
    my ($dir, $count, @kinds) = @ARGV;
    system("rm", "-rf", $dir) == 0 or die "$dir: cannot remove";
    mkdir $dir or die "$dir: $!";
    my %target;
    for my $i (0 .. $count - 1) {
      my ($source, $pattern) = split /:/, $kinds[$i % @kinds], 2;
      (my $name = $pattern) =~ s/%d/sprintf("%06d", $i)/e;
      my $from = $target{$source} //= $source;
      next if link($from, "$dir/$name");
      if ($! == EMLINK) {
        my $n = 1;
        $n++ while -e "$source.links-$n" && (stat "$source.links-$n")[3] >= 60000;
        copy($source, "$source.links-$n") or die "$source.links-$n: $!" unless -e "$source.links-$n";
        $target{$source} = "$source.links-$n";
        link("$source.links-$n", "$dir/$name") and next;
      }
      copy($source, "$dir/$name") or die "$dir/$name: $!";
    }' "$@"
}

s="$corpus/small"
# Half pictures in every spelling of the extensions, half other files, as a photo folder has.
mixed_kinds=(
  "$s/small.jpg:IMG_%d.JPG" "$s/note-a.txt:notes-%d.txt"
  "$s/small.jpg:img_%d.jpg" "$s/note-b.txt:README-%d"
  "$s/small.gif:anim-%d.gif" "$s/note-a.txt:page-%d.html"
  "$s/small.bmp:scan-%d.BMP" "$s/note-b.txt:list-%d.TXT"
  "$s/small.jpg:photo-%d.Jpeg" "$s/note-a.txt:photo-%d.jpg.txt"
  "$s/small.gif:icon-%d.GIF" "$s/note-b.txt:archive-%d.gifx"
  "$s/small.bmp:paint-%d.bmp" "$s/note-a.txt:data-%d.dat"
  "$s/small.ico:fav-%d.ico" "$s/note-b.txt:doc-%d.DOC"
)
for n in 1000 10000 100000 1000000; do
  link_folder "$corpus/entries-$n" "$n" "${mixed_kinds[@]}"
done

# The heavy folders: 42 links each, so that page 1 is full.
link_folder "$corpus/heavy-emf" 42 "$corpus/heavy/heavy.emf:DRAWING_%d.EMF"
link_folder "$corpus/heavy-jpeg" 42 "$corpus/heavy/huge.jpg:HUGE_%d.JPG"

# Page turns: each set twice over, so that the second page is a full page of that set.
for set in 4000:photos-4000/PHOTO:JPG 6000:photos-6000/PHOTO:JPG camera:camera/DSC:JPG gif:gif-1024/PICTURE:GIF bmp:bmp-1024/PICTURE:BMP; do
  IFS=: read -r name stem ext <<<"$set"
  kinds=()
  for n in $(seq -w 1 42); do
    kinds+=("$corpus/${stem}_$n.$ext:IMG_%d.$ext" "$corpus/${stem}_$n.$ext:DSC_%d.$ext")
  done
  link_folder "$corpus/pages-$name" 84 "${kinds[@]}"
done

# The viewer: one picture alone in each folder, and a few photos for a slide show.
rm -rf "$corpus/viewer-6000"
link_folder "$corpus/viewer-6" 1 "$corpus/large/PHOTO_6MP.JPG:PHOTO_%d.JPG"
link_folder "$corpus/viewer-24" 1 "$corpus/photos-6000/PHOTO_01.JPG:PHOTO_%d.JPG"
link_folder "$corpus/viewer-50" 1 "$corpus/large/PHOTO_50MP.JPG:PHOTO_%d.JPG"
link_folder "$corpus/viewer-144" 1 "$corpus/large/PHOTO_144MP.JPG:PHOTO_%d.JPG"
link_folder "$corpus/viewer-jpeg65500" 1 "$corpus/heavy/huge.jpg:HUGE_%d.JPG"
link_folder "$corpus/viewer-emf" 1 "$corpus/heavy/heavy.emf:DRAWING_%d.EMF"
link_folder "$corpus/viewer-wmf" 1 "$corpus/heavy/heavy.wmf:DRAWING_%d.WMF"
link_folder "$corpus/viewer-frame" 1 "$corpus/heavy/huge-frame.emf:FRAME_%d.EMF"
link_folder "$corpus/slides-6000" 6 \
  "$corpus/photos-6000/PHOTO_01.JPG:SLIDE_%d.JPG" "$corpus/photos-6000/PHOTO_02.JPG:SLIDE_%d.JPG" \
  "$corpus/photos-6000/PHOTO_03.JPG:SLIDE_%d.JPG" "$corpus/photos-6000/PHOTO_04.JPG:SLIDE_%d.JPG" \
  "$corpus/photos-6000/PHOTO_05.JPG:SLIDE_%d.JPG" "$corpus/photos-6000/PHOTO_06.JPG:SLIDE_%d.JPG"
rm -rf "$corpus/empty"
mkdir -p "$corpus/empty"

{
  echo "pixolet-bench corpus $corpus_version"
  echo "made $(date -u +%Y-%m-%dT%H:%M:%SZ) by bench/make-corpus.sh"
} >"$stamp"
echo "Corpus ready in $corpus ($(du -sh "$corpus" | cut -f1))"
