#include "content/pictures/figure.h"

#include "content/pictures/scenery.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pictures {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double degrees = pi / 180;

constexpr double centre_x = 160;
constexpr double thigh = 19;
constexpr double shin = 18;
constexpr double torso = 21;
constexpr double upper_arm = 12;
constexpr double forearm = 11;
constexpr double sole = 3; // from the ankle joint down to the street

// A point `length` away from `from`, at `angle` from straight down, positive leaning forward (+x).
Vec2 limb(Vec2 from, double angle, double length) {
    return {from.x + length * std::sin(angle), from.y + length * std::cos(angle)};
}

struct Leg {
    double thigh_angle;
    double shin_angle;
};

// One leg's pose through the stride: the thigh swings, the knee folds during the swing forward and
// straightens just before the heel comes down.
Leg leg_pose(double phase) {
    const double thigh_angle = 25 * degrees * std::sin(phase);
    const double fold = std::max(0.0, std::cos(phase + 0.35));
    const double knee = (7 + 55 * fold * fold) * degrees;
    return {thigh_angle, thigh_angle - knee};
}

void draw_leg(Bitmap& bitmap, Vec2 hip, const Leg& leg) {
    const Vec2 knee = limb(hip, leg.thigh_angle, thigh);
    const Vec2 ankle = limb(knee, leg.shin_angle, shin);
    draw_line(bitmap, hip, knee, 7.5);
    draw_line(bitmap, knee, ankle, 5.5);
    // The shoe tips with the shin while the foot is off the ground.
    const double pitch = std::clamp(-leg.shin_angle * 0.6, -0.2, 0.7);
    const double c = std::cos(pitch);
    const double s = std::sin(pitch);
    const auto at = [&](double forward, double down) {
        return Vec2{ankle.x + forward * c - down * s, ankle.y + forward * s + down * c};
    };
    const Vec2 shoe[] = {at(-3.5, -2), at(4, -2), at(9, 0.5), at(9, sole), at(-3.5, sole)};
    fill_polygon(bitmap, shoe);
}

void draw_arm(Bitmap& bitmap, Vec2 shoulder, double phase) {
    const double swing = -22 * degrees * std::sin(phase);
    const double bend = (18 + 22 * std::max(0.0, -std::sin(phase + 0.4))) * degrees;
    const Vec2 elbow = limb(shoulder, swing, upper_arm);
    const Vec2 hand = limb(elbow, swing + bend, forearm);
    draw_line(bitmap, shoulder, elbow, 5.5);
    draw_line(bitmap, elbow, hand, 4.5);
    fill_disc(bitmap, hand.x, hand.y, 2.6);
}

} // namespace

Bitmap draw_walking_figure(int frame) {
    const double phase =
        2 * pi * (((frame % walk_frame_count) + walk_frame_count) % walk_frame_count) / walk_frame_count;
    const Leg near_leg = leg_pose(phase);
    const Leg far_leg = leg_pose(phase + pi);
    // The body rides on whichever leg reaches lowest, so the hips bob as it walks.
    const auto drop = [](const Leg& leg) {
        return thigh * std::cos(leg.thigh_angle) + shin * std::cos(leg.shin_angle);
    };
    const double hip_y = ground_line - sole - std::max(drop(near_leg), drop(far_leg));
    const Vec2 hip{centre_x, hip_y};
    const double lean = 5 * degrees;
    const Vec2 shoulder = limb(hip, pi + lean, torso);
    Bitmap bitmap;
    draw_leg(bitmap, hip, far_leg);
    draw_leg(bitmap, hip, near_leg);
    draw_arm(bitmap, {shoulder.x - 1, shoulder.y + 1}, phase);
    // Coat from the shoulders to mid-thigh; its back hem swings against the stride.
    const double sway = 2.5 * std::sin(phase * 2);
    const Vec2 coat[] = {
        {shoulder.x - 5, shoulder.y - 1}, {shoulder.x + 5, shoulder.y - 1},         {hip.x + 6, hip.y - 2},
        {hip.x + 8, hip.y + 8},           {hip.x - 9 - sway, hip.y + 9 + sway / 2}, {hip.x - 7, hip.y - 3}};
    fill_polygon(bitmap, coat);
    // A collar turned up.
    const Vec2 neck = limb(shoulder, pi + lean * 2, 3);
    draw_line(bitmap, shoulder, neck, 5);
    const Vec2 head = limb(neck, pi + lean, 5.5);
    fill_disc(bitmap, head.x, head.y, 5.6);
    // Nose, so the head has a direction.
    fill_rect(bitmap, static_cast<int>(head.x + 5), static_cast<int>(head.y), static_cast<int>(head.x + 6),
              static_cast<int>(head.y + 1));
    // Hat: brim and crown.
    const int brim = static_cast<int>(std::lround(head.y - 3.5));
    fill_rect(bitmap, static_cast<int>(head.x - 9), brim, static_cast<int>(head.x + 9), brim + 1);
    fill_rect(bitmap, static_cast<int>(head.x - 5), brim - 6, static_cast<int>(head.x + 5), brim - 1);
    draw_arm(bitmap, shoulder, phase + pi);
    // The pose above puts the ankles right; the shoes, tipping with the stride, can still reach a row
    // lower or stay one higher. Whatever touches lowest is set down exactly on the street.
    int lowest = -1;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if (bitmap.get(x, y)) lowest = y;
    return lowest < 0 ? bitmap : bitmap.shifted(0, ground_line - 1 - lowest);
}

} // namespace pictures
