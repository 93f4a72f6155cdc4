#include "scenes.h"

#include "colour_tables.h"
#include "frame_plan.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace show_content {
namespace {

using namespace frames;

int wrap(int value, int count) {
    return ((value % count) + count) % count;
}

// Where a colour stands on its ramp `since` rows after a hit: `peak` on the hit's own row, then `per_row`
// (at least 1) steps darker every row until it rests at `rest`.
int after_hit(int since, int peak, int per_row, int rest) {
    if (since >= rest) return rest; // also keeps the product below from overflowing for hits long ago
    return std::min(peak + since * per_row, rest);
}

// The ramp whose pure hue lies nearest a position on the hue circle, so that a flash keeps the sky's hue.
int ramp_near(int position) {
    static constexpr std::array<int, ramp_count> degrees{0, 30, 60, 90, 120, 180, 210, 240, 270, 300};
    const int angle = wrap(position, hue_steps) * 360 / (hue_steps - 1);
    int best = 0, best_distance = 360;
    for (int h = 0; h < ramp_count; ++h) {
        const int d = std::abs(angle - degrees[h]);
        const int distance = std::min(d, 360 - d);
        if (distance < best_distance) best = h, best_distance = distance;
    }
    return best;
}

// Steps of an arrival: a layer comes in at `peak` and settles one ramp step per `rows_per_step` rows.
int arrival(int since_arrival, int peak, int rest, int rows_per_step = 1) {
    return std::min(peak + since_arrival / rows_per_step, rest);
}

// The peak of a kick's flash, a couple of steps further down its ramp on every second kick of a run.
int kick_peak(const Cue& c, int peak) {
    return c.kick_repeat() ? peak + 2 : peak;
}

// The snare's flash colour, or `repeat` on every second snare of a roll.
std::uint8_t snare_flash(const Cue& c, std::uint8_t first, std::uint8_t repeat) {
    return c.snare_repeat() ? repeat : first;
}

// Rows since the last drum hit of any kind, for pictures that grow from a hit.
int since_any_hit(const Cue& c) {
    return std::min({c.since_kick, c.since_snare, c.since_crash, c.since_tom});
}

// Bars stand full on a snare and sink one height per row; a kick lifts them half way.
int bar_height(const Cue& c, int per_row = 1) {
    int h = 0;
    if (c.since_snare < 8) h = std::max(h, 7 - c.since_snare * per_row);
    if (c.since_kick < 4) h = std::max(h, 4 - c.since_kick * per_row);
    return h;
}

// Where the background stands on the grey ramp while a riser swells into the next section: from the riser's
// row it climbs from black to white, reaching white on the section's last row. -1 when no riser sounds in
// this section.
int swell_step(const Cue& c) {
    if (c.since_riser > c.at) return -1;
    const int span = c.since_riser + c.left(); // rows from the riser to the section's end
    return grey_steps - 1 - (c.since_riser + 1) * (grey_steps - 1) / span;
}

} // namespace

// Darkness while the pad swells, then the logo assembles from the back as the chords come in: shadow,
// outline, letters, each flashing in on the red ramp and settling darker. "part I" takes the shadow's place
// when the lead enters; then the presents card stands alone, and turns to a silhouette against the riser's
// swell into the build.
Look intro_scene(const Cue& c) {
    Look look;
    const int at = c.at;
    // A chord or arpeggio note lifts the front layer one step for its row: the logo breathes with the music.
    const int lift = c.since_chord == 0 ? 1 : 0;
    const int swell = swell_step(c);
    if (at >= 192) {
        if (swell >= 0) {
            look.layer1(presents, black);
            look.background(grey(swell));
        } else {
            const int fade = std::max(0, 8 - c.left()); // no riser: dim over the last eight rows instead
            look.layer1(presents,
                        fade > 0 ? grey(2 + fade * 2) : ramp(Hue::red, arrival(at - 192, 0, 3) - lift));
        }
    } else {
        if (at >= 32 && at < 128) look.layer3(logo_shadow, ramp(Hue::red, arrival(at - 32, 2, 12)));
        if (at >= 128) look.layer3(part_one, grey(arrival(at - 128, 0, 3, 2)));
        if (at >= 64) look.layer2(logo_outline, ramp(Hue::red, arrival(at - 64, 0, 7)));
        if (at >= 96) look.layer1(logo_letters, ramp(Hue::red, arrival(at - 96, 0, 3, 2) - lift));
    }
    // The intro has no drums; should one strike, it still shows: a red glow behind the picture.
    if (c.since_kick < 4) {
        look.background(ramp(Hue::red, 12 + c.since_kick - (swell >= 0 ? 8 : 0)));
        look.kick_accent = c.kick();
    }
    if (c.snare() && look.entry.layer1_frame != no_frame) {
        look.layer1(look.entry.layer1_frame,
                    swell >= 0 ? snare_flash(c, grey(8), grey(5)) : snare_flash(c, white, grey(3)));
        look.snare_accent = true;
    }
    return look;
}

// The tunnel in black rings. First half: darkness that the kick lights, each flash sinking down a ramp whose
// hue moves on every phrase. Second half: the background walks the hue circle and a kick whitens it for a
// moment. A second, half-cycle-shifted tunnel joins after the first part; snares flash the front rings white.
Look build_scene(const Cue& c) {
    Look look;
    const int at = c.at;
    const bool second_half = at >= c.length / 2;
    const int position = at + 8;
    const int flash_hue = second_half ? ramp_near(position) : c.phrase() * 3;
    const int swell = swell_step(c);
    // The snare flashes the rings; against the riser's pale swell a white flash would vanish, so grey. Once
    // the swell is too pale for a kick to brighten it further, the kick flashes the rings too.
    const bool rings_flash = c.snare() || (c.kick() && swell >= 0 && swell < 4);
    const std::uint8_t flash =
        swell >= 0 ? snare_flash(c, grey(9), grey(6)) : snare_flash(c, grey(1), grey(5));
    look.layer1(tunnel.at(at), rings_flash ? flash : black);
    if (at >= rows_per_order) {
        const int hat_lift = c.since_hat == 0 ? 1 : 0;
        look.layer2(tunnel.at(at + 4), ramp(flash_hue + 5, 10 - hat_lift - (second_half ? 3 : 0)));
    }
    if (swell >= 0) { // the riser whitens the sky behind the rings; kicks push it ahead
        look.layer2(no_frame, 0);
        const int lift = c.kick() ? (c.kick_repeat() ? 2 : 4) : (c.since_kick == 1 ? 2 : 0);
        look.background(grey(swell - lift));
    } else if (second_half) {
        look.background(c.since_kick < 4 ? ramp(flash_hue, kick_peak(c, 0) + c.since_kick * 2)
                                         : hue_circle(position));
    } else {
        look.background(ramp(flash_hue, after_hit(c.since_kick, kick_peak(c, 2), 2, 15)));
    }
    look.kick_accent = c.kick();
    look.snare_accent = c.snare();
    return look;
}

// The logo over the rotating object (faces behind, edges in front of them); in the middle part the
// wireframe object replaces the logo. The kick lights the faces, the snare whitens the front layer; the
// background takes a deep colour per 64 rows.
Look theme_a_scene(const Cue& c) {
    Look look;
    const int at = c.at;
    const int part = c.part();
    static constexpr std::array<Hue, 8> face_hues{Hue::sky_blue, Hue::sky_blue, Hue::cyan,    Hue::cyan,
                                                  Hue::orange,   Hue::red,      Hue::magenta, Hue::violet};
    static constexpr std::array<Hue, 8> backgrounds{Hue::blue,   Hue::violet, Hue::blue, Hue::magenta,
                                                    Hue::violet, Hue::blue,   Hue::blue, Hue::red};
    const Hue faces = face_hues[wrap(part, 8)];
    look.layer3(object_faces.at(at), ramp(faces, after_hit(c.since_kick, kick_peak(c, 1), 2, 9)));
    look.layer2(object_edges.at(at), grey(c.kick() ? kick_peak(c, 0) / 2 : 2));
    const bool wire_part = part == 4 || part == 5;
    const std::uint8_t front = wire_part ? wireframe.at(at) : logo_letters;
    const std::uint8_t front_colour = wire_part ? ramp(Hue::yellow, 2) : ramp(Hue::orange, 3);
    look.layer1(front, c.snare() ? snare_flash(c, white, ramp(Hue::yellow, 0))
                                 : (c.since_snare == 1 ? ramp(Hue::yellow, 0) : front_colour));
    look.background(ramp(backgrounds[wrap(part, 8)], 15));
    look.kick_accent = c.kick();
    look.snare_accent = c.snare();
    return look;
}

// Parallax silhouettes: the black skyline in front, then mountains (or clouds) in a darker shade of the sky,
// the moon at the back; the sky walks the hue circle one step per beat. Nearer layers change their frame
// more often. The kick lights the middle layer, the snare lifts the skyline out of black for a row.
Look theme_b_scene(const Cue& c) {
    Look look;
    const int at = c.at;
    const int position = 20 + at / 4; // starts in deep blue
    const int sky = ramp_near(position);
    look.background(hue_circle(position));
    look.layer1(skyline.at(at / 4), c.snare() ? snare_flash(c, grey(9), grey(5)) : black);
    const int lit = after_hit(c.since_kick, kick_peak(c, 3), 2, 12);
    if (at < 192) {
        look.layer2(mountains.at(at / 8), ramp(sky, lit));
        look.layer3(moon.at(at / 32), ramp(Hue::yellow, 1));
    } else if (at < 288) {
        look.layer2(clouds.at(at / 16), grey(after_hit(c.since_kick, kick_peak(c, 0), 2, 6)));
        look.layer3(moon.at(at / 32), ramp(Hue::yellow, 1));
    } else {
        look.layer2(mountains.at(at / 8), ramp(sky, lit));
        look.layer3(clouds.at(at / 16), grey(after_hit(c.since_kick, kick_peak(c, 1), 1, 5)));
    }
    look.kick_accent = c.kick();
    look.snare_accent = c.snare();
    return look;
}

// Beat bars in front of the rotozoomed checkerboard: they rise on entry, stand full on each snare and sink;
// the kick lights the checkerboard. The waving flag flies between them in the second half.
Look bridge_scene(const Cue& c) {
    Look look;
    const int at = c.at;
    const int hue = 6 + c.phrase(); // a new colour every phrase, sky blue onwards
    const int height = at < 8 ? std::max(at, bar_height(c)) : bar_height(c);
    look.layer1(bars.held(height), c.snare() ? snare_flash(c, white, ramp(hue, 0)) : ramp(hue, 2));
    if (at >= c.length / 2) look.layer2(flag.at(at), ramp(hue + 5, 4));
    look.layer3(checkerboard.at(at), ramp(hue + 3, after_hit(c.since_kick, kick_peak(c, 6), 2, 13)));
    look.background(ramp(hue + 3, 15));
    look.kick_accent = c.kick();
    look.snare_accent = c.snare();
    return look;
}

// Half time: slow ripples in deep blue, the lit sphere, and the credit pages, each arriving on a phrase and
// staying three phrases. Rows last twice as long here, so flashes sink one step per row.
Look breakdown_scene(const Cue& c) {
    Look look;
    const int at = c.at;
    look.layer3(ripples.at(at), ramp(Hue::blue, after_hit(c.since_kick, kick_peak(c, 6), 1, 12)));
    const int page_at = at - rows_per_phrase;
    const int page = page_at >= 0 ? page_at / rows_per_order : -1;
    const bool page_shown = page >= 0 && page < credits.length && page_at % rows_per_order < 48;
    // The sphere steps back into shade while a page is up, so that the text reads over it.
    look.layer2(sphere.at(at), ramp(Hue::sky_blue, page_shown ? 10 : 2));
    // The snare flashes the text, or the sphere when no page is up.
    if (page_shown)
        look.layer1(credits.at(page), c.snare() ? snare_flash(c, white, ramp(Hue::orange, 1))
                                                : ramp(Hue::yellow, arrival(page_at % rows_per_order, 0, 1)));
    else if (c.snare())
        look.layer2(sphere.at(at), snare_flash(c, white, ramp(Hue::sky_blue, 0)));
    look.background(black);
    look.kick_accent = c.kick();
    look.snare_accent = c.snare();
    return look;
}

// The starfield rushing, bursts growing from every hit (and once on entry). In the second half the sky walks
// the hue circle a step per row, the stars and the grid below them turn to silhouettes.
Look rebuild_scene(const Cue& c) {
    Look look;
    const int at = c.at;
    const bool rising = at >= c.length / 2;
    // The first rows grow one burst whatever the drums do; a hit meanwhile whitens it.
    const int hit = since_any_hit(c);
    const int burst = at < bursts.length ? at : hit;
    const int burst_hue = 2 + c.phrase();
    if (burst < bursts.length)
        look.layer1(bursts.held(burst), hit == 0
                                            ? (c.snare() ? snare_flash(c, white, ramp(burst_hue, 0)) : white)
                                            : ramp(burst_hue, burst * 2));
    const int swell = swell_step(c);
    if (rising) {
        look.layer2(grid.at(at), black);
        look.layer3(starfield.at(at), black);
        look.background(swell >= 0 ? grey(swell) : hue_circle(at));
    } else {
        look.layer3(starfield.at(at), grey(2));
        look.background(ramp(burst_hue + 5, after_hit(c.since_kick, kick_peak(c, 10), 1, 15)));
    }
    look.kick_accent = c.kick();
    look.snare_accent = c.snare();
    return look;
}

// Everything comes back, one combination per 64 rows, with a greeting page in front for six of them. Colours
// change fastest here: the middle layer walks the hue circle two steps per row, every kick lights the
// background and every snare colours the white front layer.
Look climax_scene(const Cue& c) {
    Look look;
    const int at = c.at;
    const int position = at * 2;
    const int hue = ramp_near(position);
    const int part = wrap(c.part(), 10);
    const std::uint8_t front_colour = c.snare() ? hue_circle(position + 15) : white;
    const std::uint8_t middle_colour = hue_circle(position);
    const std::uint8_t back_colour = grey(7); // neutral, so that it reads against every background
    look.background(ramp(hue + 5, after_hit(c.since_kick, kick_peak(c, 8), 3, 15)));
    switch (part) {
    case 0:
        look.layer1(logo_letters, front_colour);
        look.layer2(object_edges.at(at), middle_colour);
        look.layer3(object_faces.at(at), back_colour);
        break;
    case 1:
        look.layer1(greetings.at(0), front_colour);
        look.layer2(object_edges.at(at), middle_colour);
        look.layer3(object_faces.at(at), back_colour);
        break;
    case 2:
        look.layer1(greetings.at(1), front_colour);
        look.layer2(bars.held(bar_height(c, 2)), middle_colour);
        look.layer3(tunnel.at(at), back_colour);
        break;
    case 3: // the scenery in silhouette against a sky racing round the circle
        look.layer1(greetings.at(2), c.snare() ? snare_flash(c, black, grey(9)) : white);
        look.layer2(skyline.at(at / 2), black);
        look.layer3(mountains.at(at / 4), ramp(hue, after_hit(c.since_kick, kick_peak(c, 3), 3, 12)));
        look.background(hue_circle(position));
        break;
    case 4:
        look.layer1(greetings.at(3), front_colour);
        look.layer2(wireframe.at(at), middle_colour);
        look.layer3(starfield.at(at), back_colour);
        break;
    case 5:
        look.layer1(greetings.at(4), front_colour);
        look.layer2(flag.at(at), middle_colour);
        look.layer3(checkerboard.at(at), back_colour);
        break;
    case 6:
        look.layer1(greetings.at(5), front_colour);
        look.layer2(bars.held(bar_height(c, 2)), middle_colour);
        look.layer3(grid.at(at), back_colour);
        break;
    case 7:
        look.layer1(logo_letters, front_colour);
        look.layer2(sphere.at(at), middle_colour);
        look.layer3(ripples.at(at), back_colour);
        break;
    case 8: {
        const int burst = since_any_hit(c);
        if (burst < bursts.length) look.layer1(bursts.held(burst), front_colour);
        look.layer2(object_edges.at(at), middle_colour);
        look.layer3(object_faces.at(at), back_colour);
        break;
    }
    default: {
        look.layer1(logo_letters, front_colour);
        look.layer2(logo_outline, middle_colour);
        const int burst = since_any_hit(c);
        look.layer3(bursts.held(burst), ramp(hue + 5, std::min(2 + burst * 2, 12)));
        break;
    }
    }
    look.kick_accent = c.kick();
    look.snare_accent = c.snare() && look.entry.layer1_frame != no_frame;
    return look;
}

// Dusk: the walking figure in black crosses the skyline while the sun sinks and the sky darkens along the
// skin-and-brown ramp; then "the end" arrives on a phrase, and everything fades to black before the last
// rows ring out on an empty screen.
Look outro_scene(const Cue& c) {
    Look look;
    const int at = c.at;
    const int blank_from = c.length - 8;
    const int fade_from = c.length - 64;
    if (at >= blank_from) return look;
    const int dusk = std::min(at / 10, skin_steps - 4);
    const int kick_glow =
        c.since_kick < 4 ? 4 - c.since_kick - (c.kick_repeat() ? 2 : 0) : 0; // a kick lifts the sky
    if (at >= fade_from) {
        const int fade = at - fade_from; // 0 .. 55
        look.layer1(the_end, grey(1 + fade / 4));
        look.layer2(walker.at(at), black);
        look.layer3(skyline.at(at / 8), black);
        look.background(fade < 24 ? skin(dusk + fade / 8 - kick_glow) : black);
        look.kick_accent = c.kick() && fade < 24;
        look.snare_accent = false;
        return look;
    }
    look.background(skin(dusk - kick_glow));
    if (at < 192) {
        look.layer1(walker.at(at), c.snare() ? snare_flash(c, grey(8), grey(4)) : black);
        look.layer2(skyline.at(at / 8), ramp(Hue::violet, 14));
        look.layer3(moon.at(at / 32), ramp(Hue::orange, after_hit(c.since_kick, kick_peak(c, 2), 1, 6)));
    } else {
        const int shown = at - 192;
        look.layer1(the_end,
                    c.snare() ? snare_flash(c, ramp(Hue::yellow, 0), white) : grey(arrival(shown, 0, 1, 4)));
        look.layer2(walker.at(at), black);
        look.layer3(skyline.at(at / 8), ramp(Hue::violet, 14));
    }
    look.kick_accent = c.kick();
    look.snare_accent = c.snare();
    return look;
}

namespace {

Look scene_of_section(const Cue& c) {
    switch (c.song.section) {
    case Section::intro:
        return intro_scene(c);
    case Section::build:
        return build_scene(c);
    case Section::theme_a:
        return theme_a_scene(c);
    case Section::theme_b:
        return theme_b_scene(c);
    case Section::bridge:
        return bridge_scene(c);
    case Section::breakdown:
        return breakdown_scene(c);
    case Section::rebuild:
        return rebuild_scene(c);
    case Section::climax:
        return climax_scene(c);
    case Section::outro:
        return outro_scene(c);
    }
    return climax_scene(c);
}

} // namespace

Look choreograph(const Cue& c) {
    Look look = scene_of_section(c);
    // A crash opens a section or a long phrase: whatever the scene, the background whitens on its row and
    // greys on the next, with the silhouettes standing out against it.
    if (c.since_crash < 2) look.background(grey(c.since_crash * 6));
    return look;
}

} // namespace show_content
