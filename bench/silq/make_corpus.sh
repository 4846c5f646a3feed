#!/bin/sh
# Makes the speech and babble clips for silq_bench with espeak-ng and sox:
#   speech.f32  60 s of one talker at a time (several voices), pauses between sentences
#   babble.f32  six talkers speaking at once
# Both raw float32, mono, 48000 Hz, little-endian.
# Usage: make_corpus.sh OUT_DIR
set -eu

out="${1:?usage: make_corpus.sh OUT_DIR}"
for tool in espeak-ng sox; do
  command -v "$tool" >/dev/null 2>&1 || { echo "make_corpus: $tool is missing (see README.md)" >&2; exit 1; }
done
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

sentences="
The morning train was late again, so we walked along the river to the old bridge.
Please put the blue folder on the desk next to the window before you leave.
Nobody expected the small bakery on the corner to win the regional prize this year.
If the weather holds, the team will paint the fence and fix the garden gate on Saturday.
She counted seven boats in the harbour and one more drifting slowly past the lighthouse.
Turn the volume down a little, the neighbours are trying to sleep.
A quick test of the new microphone shows that the room is quieter than we thought.
The library closes at six, but the reading room stays open until nine on Thursdays.
He asked whether the parcel had arrived, and the clerk shook her head twice.
We should meet at the station at half past four and take the bus from there.
Strong coffee and a warm blanket made the long evening feel much shorter.
The children built a tower of wooden blocks that nearly touched the ceiling.
Every spring the birds return to the same tree outside the kitchen window.
Could you read the last line again, a little more slowly this time.
The engineer checked every cable twice before switching the power back on.
After the storm the streets were quiet and the air smelled of wet leaves.
"

# One clip per sentence, voices in turn, each followed by a pause.
voices="en-us+m3 en-gb+f3 en-us+f2 en+m1 en-gb-x-rp+m4 en-us+f4"
i=0
echo "$sentences" | while IFS= read -r line; do
  [ -n "$line" ] || continue
  set -- $voices
  shift $((i % 6))
  voice="$1"
  espeak-ng -v "$voice" -s 160 -w "$work/s$i.wav" "$line"
  sox "$work/s$i.wav" -r 48000 "$work/p$i.wav" gain -3 rate -v 48k pad 0.25 0.6
  i=$((i + 1))
done
sox "$work"/p*.wav -c 1 -r 48000 "$work/speech.wav" trim 0 60
sox "$work/speech.wav" -t raw -e floating-point -b 32 -L "$out/speech.f32" gain -n -3

# Babble: six talkers, each reading all sentences in a shifted order, mixed.
for t in 0 1 2 3 4 5; do
  set -- $voices
  shift "$t"
  voice="$1"
  echo "$sentences" | awk -v t="$t" 'NF { line[n++] = $0 } END { for (k = 0; k < n; k++) print line[(k + 3 * t) % n] }' \
    > "$work/text$t.txt"
  espeak-ng -v "$voice" -s $((150 + 8 * t)) -p $((30 + 8 * t)) -f "$work/text$t.txt" -w "$work/b$t.wav"
  sox "$work/b$t.wav" -r 48000 "$work/bb$t.wav" gain -6 rate -v 48k gain -n -6
done
sox -m "$work"/bb*.wav -c 1 "$work/babble.wav" trim 0 60
sox "$work/babble.wav" -t raw -e floating-point -b 32 -L "$out/babble.f32" gain -n -3

for f in speech babble; do
  printf 'make_corpus: %s.f32 %s s\n' "$f" \
    "$(sox -t raw -e floating-point -b 32 -L -r 48000 -c 1 "$out/$f.f32" -n stat 2>&1 | awk '/Length/ {print $3}')"
done
