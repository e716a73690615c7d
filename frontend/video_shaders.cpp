/*
 * Holds the GLSL for the window picture: one vertex stage shared by a plain fragment stage and a
 * CRT one. The CRT stage bends the coordinate, so that a corner at (1, 1) moves out to (1.031,
 * 1.041), and then weighs the texels around it by their distance. It adds 0.15 of a wider blur as
 * bloom and converts back to sRGB last, because light adds up properly only in linear values. Its
 * mask follows window pixels, not texels: red, green and blue stripes repeat every six pixels and
 * shift by three every two rows.
 */
#include "frontend/video_shaders.h"

// Starts without a version line, since the code that compiles it puts one in front. The positions
// are already clip coordinates and pass through unchanged; the viewport alone decides where the
// picture lands. Locations 0 and 1 must match the vertex attributes set up in sdl_video_init.
const char* const sdl_video_vertex_source = R"(
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 coord;
out vec2 uv;
void main() {
    uv = coord;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

// Alpha is set to 1 here, so the unused top byte of a frame-buffer pixel never matters. The
// sampler's name is looked up as a string in sdl_video_init; renaming it on one side only would
// make that lookup return -1, which glUniform ignores without an error.
const char* const sdl_video_plain_source = R"(
in vec2 uv;
out vec4 FragColor;
uniform sampler2D frame;
void main() {
    FragColor = vec4(texture(frame, uv).rgb, 1.0);
}
)";

// After Timothy Lottes' public-domain CRT shader: a Gaussian scan-line and
// pixel filter with bloom, a barrel warp and an aperture-grille mask, with
// the parameters fixed and every texel made linear once.
const char* const sdl_video_shaders = R"(
in vec2 uv;
out vec4 FragColor;
uniform sampler2D Source;
uniform vec2 SourceSize;

const float hardScan = -8.0;
const float hardPix = -3.0;
const float warpX = 0.031;
const float warpY = 0.041;
const float maskDark = 0.5;
const float maskLight = 1.5;
const float brightBoost = 1.3;
const float hardBloomPix = -1.5;
const float hardBloomScan = -2.0;
const float bloomAmount = 0.15;

float ToLinear1(float c) {
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}
vec3 ToLinear(vec3 c) {
    return vec3(ToLinear1(c.r), ToLinear1(c.g), ToLinear1(c.b));
}
float ToSrgb1(float c) {
    return c < 0.0031308 ? c * 12.92 : 1.055 * pow(c, 0.41666) - 0.055;
}
vec3 ToSrgb(vec3 c) {
    return vec3(ToSrgb1(c.r), ToSrgb1(c.g), ToSrgb1(c.b));
}

float Gaus(float pos, float scale) {
    return exp2(scale * pos * pos);
}

// The texel at a whole offset from the sampling centre, made linear; the
// texture clamps to its edge.
vec3 Tap(vec2 centre, float x, float y) {
    return ToLinear(brightBoost * texture(Source, centre + vec2(x, y) / SourceSize).rgb);
}

// Normalised horizontal filters over seven taps t[0..6], t[3] the nearest.
vec3 Horz3(vec3 t[7], float px[5]) {
    return (t[2] * px[1] + t[3] * px[2] + t[4] * px[3]) / (px[1] + px[2] + px[3]);
}
vec3 Horz5(vec3 t[7], float px[5]) {
    return (t[1] * px[0] + t[2] * px[1] + t[3] * px[2] + t[4] * px[3] + t[5] * px[4]) /
           (px[0] + px[1] + px[2] + px[3] + px[4]);
}
vec3 Horz7(vec3 t[7], float bx[7]) {
    vec3 sum = vec3(0.0);
    float weight = 0.0;
    for (int i = 0; i < 7; i++) {
        sum += t[i] * bx[i];
        weight += bx[i];
    }
    return sum / weight;
}

void main() {
    vec2 p = uv * 2.0 - 1.0;
    p *= vec2(1.0 + p.y * p.y * warpX, 1.0 + p.x * p.x * warpY);
    p = p * 0.5 + 0.5;

    vec2 texel = p * SourceSize;
    vec2 cell = floor(texel);
    vec2 centre = (cell + 0.5) / SourceSize;
    vec2 dst = -((texel - cell) - 0.5);

    float px[5];
    for (int i = 0; i < 5; i++) px[i] = Gaus(dst.x + float(i) - 2.0, hardPix);
    float bx[7];
    for (int i = 0; i < 7; i++) bx[i] = Gaus(dst.x + float(i) - 3.0, hardBloomPix);
    float sy[3];
    for (int i = 0; i < 3; i++) sy[i] = Gaus(dst.y + float(i) - 1.0, hardScan);
    float by[5];
    for (int i = 0; i < 5; i++) by[i] = Gaus(dst.y + float(i) - 2.0, hardBloomScan);

    // Lines -2 and +2 feed only Horz5, so their outer two taps stay unread.
    vec3 a[7], b[7], c[7], d[7], e[7];
    a[0] = a[6] = e[0] = e[6] = vec3(0.0);
    for (int i = 1; i < 6; i++) {
        a[i] = Tap(centre, float(i) - 3.0, -2.0);
        e[i] = Tap(centre, float(i) - 3.0, 2.0);
    }
    for (int i = 0; i < 7; i++) {
        b[i] = Tap(centre, float(i) - 3.0, -1.0);
        c[i] = Tap(centre, float(i) - 3.0, 0.0);
        d[i] = Tap(centre, float(i) - 3.0, 1.0);
    }

    vec3 colour = Horz3(b, px) * sy[0] + Horz5(c, px) * sy[1] + Horz3(d, px) * sy[2];
    colour += bloomAmount * (Horz5(a, px) * by[0] + Horz7(b, bx) * by[1] + Horz7(c, bx) * by[2] +
                             Horz7(d, bx) * by[3] + Horz5(e, px) * by[4]);

    vec2 q = gl_FragCoord.xy * 1.000001;
    q = floor(q * vec2(1.0, 0.5));
    q.x += q.y * 3.0;
    float f = fract(q.x * 0.166666666);
    vec3 mask = vec3(maskDark);
    if (f < 0.333) mask.r = maskLight;
    else if (f < 0.666) mask.g = maskLight;
    else mask.b = maskLight;
    colour *= mask;

    FragColor = vec4(ToSrgb(colour), 1.0);
}
)";
