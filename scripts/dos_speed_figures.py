#!/usr/bin/env python3
"""The figures of scripts/dos-speed for one DOSBox video capture or one QEMU run against the native show:
one table row.

The native folder holds frames/NNNNNN.png (each picture that changed, named by its video frame) and
show.wav; the capture is DOSBox's AVI, pictures and sound in emulated time. Both are placed on the
time line of their own music, from its first sound. A QEMU run (--screenshots, from qemu_compare --keep)
has no video, only screenshots at known moments of the PC's time beside its sound recording: each
screenshot is held against the native picture of its moment.

The rules of the comparison (pictures at the DAC's 6 bits, sound from its first sample louder than a faint
hiss, loudness as a root mean square over short windows) are the DOS tests' own, applied by their code
through tools/recording_figures (--tool)."""
import argparse
import glob
import json
import os
import subprocess
import sys
import tempfile

WIDTH, HEIGHT = 320, 200
PICTURE_BYTES = WIDTH * HEIGHT * 3
NATIVE_FRAME_RATE = 70.086  # the VGA's 320x200 frame rate, as our VGA numbers its frames
ENVELOPE_STEP = 0.005  # seconds of sound per loudness value
DRIFT_WINDOW = 20.0  # seconds compared at each end of the music
DRIFT_SEARCH = 0.3  # seconds of lag searched either way
TOOL = None  # tools/recording_figures, set from --tool


def picture_keys(command):
    """The pictures ffmpeg decodes, each as the key of its 6-bit colours; a failed decoding stops the figures."""
    with tempfile.TemporaryFile() as messages, tempfile.TemporaryFile() as keys:
        decoder = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=messages)
        keyer = subprocess.Popen([TOOL, 'pictures'], stdin=decoder.stdout, stdout=keys)
        decoder.stdout.close()
        if keyer.wait() != 0:
            sys.exit(f'dos_speed_figures: {TOOL} pictures failed')
        if decoder.wait() != 0:
            messages.seek(0)
            sys.exit(f"dos_speed_figures: ffmpeg could not decode the pictures ({' '.join(command)}):\n"
                     + messages.read().decode(errors="replace"))
        keys.seek(0)
        return keys.read().decode().split()


def decode_rgb(inputs):
    return ['ffmpeg', '-v', 'error', *inputs, '-vf', f'scale={WIDTH}:{HEIGHT}:flags=neighbor', '-f', 'rawvideo',
            '-pix_fmt', 'rgb24', '-']


class Sound:
    """A recording's first and last sound (seconds) and its loudness per ENVELOPE_STEP from the first sound
    on; first is None when it holds no sound. A video capture's sound is taken out into a WAV first."""

    def __init__(self, path):
        self.first, self.last, self.envelope = None, 0, []
        with tempfile.TemporaryDirectory() as folder:
            wav = path
            if not path.endswith('.wav'):
                wav = os.path.join(folder, 'sound.wav')
                subprocess.run(['ffmpeg', '-v', 'error', '-i', path, '-vn', '-ac', '2', '-ar', '44100',
                                '-c:a', 'pcm_s16le', wav], check=True)
            figures = subprocess.run([TOOL, 'sound', wav, str(ENVELOPE_STEP)], stdout=subprocess.PIPE)
        if figures.returncode != 0:
            return
        lines = figures.stdout.decode().split('\n')
        self.first = float(lines[0].split()[1])
        self.last = float(lines[1].split()[1])
        self.envelope = [float(v) for v in lines[2:] if v]


def lag(reference, captured, at):
    """Seconds by which `captured` trails `reference` around `at` seconds after both first sounds."""
    window, search = int(DRIFT_WINDOW / ENVELOPE_STEP), int(DRIFT_SEARCH / ENVELOPE_STEP)
    begin = max(int(at / ENVELOPE_STEP), search)
    ref = reference[begin:begin + window]
    best, best_shift = None, 0
    for shift in range(-search, search + 1):
        seg = captured[begin + shift:begin + shift + window]
        if len(seg) < len(ref):
            continue
        score = sum(a * b for a, b in zip(ref, seg))
        if best is None or score > best:
            best, best_shift = score, shift
    return best_shift * ENVELOPE_STEP


def music_drift(native_sound, capture_sound):
    """The lag of the captured music at its end less that at its start (ms), and the seconds compared."""
    native_envelope, capture_envelope = native_sound.envelope, capture_sound.envelope
    # A show ended early by keypad 5 stops its sound: only the time both played counts.
    length = min(len(native_envelope) * ENVELOPE_STEP, capture_sound.last - capture_sound.first)
    drift_ms = 1000 * (lag(native_envelope, capture_envelope, length - DRIFT_WINDOW - DRIFT_SEARCH)
                       - lag(native_envelope, capture_envelope, 0))
    return drift_ms, length


def screenshot_figures(args, every_change, known, native_sound):
    """The row for a QEMU run: its screenshots, each placed on the music by the PC's time it was taken."""
    instruction_seconds, sound_bytes = [], []
    with open(os.path.join(args.screenshots, 'screenshots.txt')) as moments:
        for line in moments:
            _, seconds, written = line.split()
            instruction_seconds.append(float(seconds))
            sound_bytes.append(int(written))
    wav = os.path.join(args.screenshots, 'qemu.wav')
    capture_sound = Sound(wav)
    native_start, capture_start = native_sound.first, capture_sound.first
    if native_start is None or capture_start is None or not instruction_seconds:
        print(f'| {args.cycles} | no sound or no pictures captured | | | |')
        return 1
    # The recording runs on the PC's clock: the instructions' time and the time the processor spent
    # halted in the BIOS before the show. The recording's length at each screenshot says how far apart
    # the two are, to within the blocks it is written in (tens of ms): the median is near enough, the
    # earliest picture below takes up the rest.
    wav_header = 44
    bytes_per_second = 44100 * 2 * 2
    halted = sorted((b - wav_header) / bytes_per_second - t for b, t in zip(sound_bytes, instruction_seconds))
    halted = halted[len(halted) // 2]
    keys = picture_keys(decode_rgb(['-i', os.path.join(args.screenshots, 'shot_%d.png')]))
    exact = sum(1 for k in keys if k in known)
    # Each screenshot's native frame by the music, and the native showings of the picture it holds. A
    # native picture held for one frame is a new page with the previous colours: how long QEMU shows one
    # depends on the retrace poll, not on the decoding, so those count apart.
    shots, stale_colours = [], 0
    for at, key in zip(instruction_seconds, keys):
        if at + halted < capture_start:
            continue  # the start-up's pictures, before the music
        spans = [(frame, following[0] if following else None)
                 for (frame, k), following in zip(every_change, every_change[1:] + [()]) if k == key]
        held = [(frame, end) for frame, end in spans if end is None or end > frame + 1]
        if held:
            shots.append(((at + halted - capture_start + native_start) * NATIVE_FRAME_RATE, held))
        elif spans:
            stale_colours += 1

    def lateness(native_frame, spans):
        """Frames since the nearest showing of the picture ended (negative: before it began)."""
        return min((native_frame - end if end is not None and native_frame >= end else
                    native_frame - frame if native_frame < frame else 0 for frame, end in spans), key=abs)

    # Against the recorded music the pictures seem 4 to 6 frames early (likely QEMU's card sounding what
    # it mixed a little after the program set it up). The picture that seems earliest was on time (a light row drawn within
    # its frame): as with a video capture, lateness counts from it.
    sound_lag = max(-lateness(frame, spans) for frame, spans in shots) if shots else 0
    late = [lateness(frame + sound_lag, spans) for frame, spans in shots]
    worst = max(late) if late else 0
    over_two = sum(1 for v in late if v > 2)
    drift_ms, length = music_drift(native_sound, capture_sound)
    print(f'| {args.cycles} | {drift_ms:+.0f} ms over {length:.0f} s | {worst:.1f} frames; {over_two} of '
          f'{len(late)} screenshots; sound {sound_lag:.1f} frames behind | {exact} of {len(keys)} screenshots | '
          f'{stale_colours} |')
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--cycles', required=True)
    parser.add_argument('--native', required=True)
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument('--capture')
    source.add_argument('--screenshots', help='a folder of qemu_compare --keep')
    parser.add_argument('--check', action='store_true')
    parser.add_argument('--details', help='write each picture\'s lateness here as JSON')
    parser.add_argument('--tool', required=True, help='tools/recording_figures of the build')
    args = parser.parse_args()
    global TOOL
    TOOL = args.tool
    if not os.access(TOOL, os.X_OK):
        sys.exit(f'dos_speed_figures: {TOOL} is not built (make build builds it)')

    native_files = sorted(glob.glob(os.path.join(args.native, 'frames', '*.png')))
    native_frames = [int(os.path.basename(f)[:-4]) for f in native_files]
    native_keys = picture_keys(decode_rgb(['-pattern_type', 'glob', '-i', os.path.join(args.native, 'frames', '*.png')]))
    # A page flip to a page that looks the same is no new picture.
    every_change = [(f, k) for i, (f, k) in enumerate(zip(native_frames, native_keys))
                    if i == 0 or k != native_keys[i - 1]]
    # A picture the native show holds for one frame only is a new page with the previous colours: our
    # VGA takes its picture as the retrace begins, and the show writes the colours during the retrace.
    # DOSBox draws the colours with that page, so these are not looked for.
    native_changes = [c for c, after in zip(every_change, every_change[1:] + [(None, None)])
                      if after[0] is None or after[0] != c[0] + 1]
    native_sound = Sound(os.path.join(args.native, 'show.wav'))
    native_start = native_sound.first
    if args.screenshots:
        return screenshot_figures(args, every_change, set(native_keys), native_sound)

    probe = subprocess.run(['ffprobe', '-v', 'error', '-select_streams', 'v:0', '-show_entries', 'stream=r_frame_rate',
                            '-of', 'json', args.capture], stdout=subprocess.PIPE)
    streams = json.loads(probe.stdout or '{}').get('streams') if probe.returncode == 0 else None
    if not streams:
        print(f'| {args.cycles} | the capture is unreadable | | | |')
        return 1
    numerator, denominator = streams[0]['r_frame_rate'].split('/')
    capture_rate = int(numerator) / int(denominator)
    known = set(native_keys)
    capture_keys = picture_keys(decode_rgb(['-i', args.capture]))
    capture_sound = Sound(args.capture)
    capture_start = capture_sound.first
    if native_start is None or capture_start is None or not capture_keys:
        print(f'| {args.cycles} | no sound or no pictures captured | | | |')
        return 1

    # Picture changes of the capture, and which of them are native pictures.
    changes = [(i, k) for i, k in enumerate(capture_keys) if i == 0 or k != capture_keys[i - 1]]
    exact = sum(1 for _, k in changes if k in known)
    # A new picture with the previous colours for one frame: the show loop polls for the short retrace
    # pulse, and when a timer interrupt covers it, the page flips a frame before the colours change. Such
    # a picture lasts one frame and a native picture follows; a wrongly drawn page would stay until the
    # next flip.
    stale_colours = sum(1 for j, (i, k) in enumerate(changes)
                        if k not in known and j + 1 < len(changes) and changes[j + 1][0] == i + 1
                        and changes[j + 1][1] in known)

    # Each native picture in turn, found among the capture's changes in the same order: its moment
    # after the first sound in both, and the difference.
    offsets = []
    next_change = 0
    for frame, key in native_changes:
        if frame / NATIVE_FRAME_RATE < native_start:
            continue  # the start-up's pictures, before the music
        for j in range(next_change, min(next_change + 40, len(changes))):
            if changes[j][1] == key:
                captured_at = changes[j][0] / capture_rate - capture_start
                native_at = frame / NATIVE_FRAME_RATE - native_start
                offsets.append((native_at, (captured_at - native_at) * NATIVE_FRAME_RATE))
                next_change = j + 1
                break
    # Native pictures up to the last one found: any not found among them were never shown.
    last_found = offsets[-1][0] if offsets else -1
    expected = sum(1 for f, _ in native_changes if 0 <= f / NATIVE_FRAME_RATE - native_start <= last_found)
    # The earliest picture against the music is on time: a light row decoded within its frame. What the
    # capture itself adds is the same for all.
    on_time = min(o for _, o in offsets) if offsets else 0
    late = [o - on_time for _, o in offsets]
    worst = max(late) if late else 0
    # Pictures come whole frames apart; what is left is the capture's sub-frame timing.
    over_two = sum(1 for v in late if round(v) > 2)
    # A lag that builds up: the mean lateness of the last minute less that of the first.
    first_minute = [v for (at, _), v in zip(offsets, late) if at < 60]
    last_minute = [v for (at, _), v in zip(offsets, late) if at > last_found - 60]
    trend = sum(last_minute) / len(last_minute) - sum(first_minute) / len(first_minute) if offsets else 0

    drift_ms, length = music_drift(native_sound, capture_sound)

    if args.details:
        with open(args.details, 'w') as out:
            json.dump({'on_time_frames': on_time, 'pictures': offsets}, out)
    print(f'| {args.cycles} | {drift_ms:+.0f} ms over {length:.0f} s | {worst:.1f} frames; {over_two} of '
          f'{len(offsets)} found of {expected}; trend {trend:+.1f} | {exact} of {len(changes)} | {stale_colours} |')
    sys.stdout.flush()
    if args.check:
        problems = []
        if abs(drift_ms) > 20:
            problems.append(f'the music drifted {drift_ms:+.0f} ms')
        if over_two or len(offsets) < expected or trend > 1:
            problems.append(f'{over_two} pictures more than two frames late, {expected - len(offsets)} not found, '
                            f'lateness grew by {trend:+.1f} frames')
        if exact + stale_colours != len(changes):
            problems.append(f'{len(changes) - exact - stale_colours} pictures not among the native ones')
        if problems:
            print(f'dos-speed: at {args.cycles} cycles: ' + '; '.join(problems), file=sys.stderr)
            return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
