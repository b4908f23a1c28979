// The pool's colours, for the fragment stages: the sky, the tiles lit by the
// sun and its caustics, and what the water takes from light crossing it.

uniform vec3 sunDirection;  // towards the sun, unit, world space
uniform sampler2D caustics; // the floor's light, CausticScale for level water

const vec3 SunColour = vec3(1.0, 0.96, 0.88);
const vec3 Horizon = vec3(0.78, 0.87, 0.95);
const vec3 Zenith = vec3(0.16, 0.38, 0.76);
const vec3 TileColour = vec3(0.60, 0.84, 0.90);
const vec3 GroutColour = vec3(0.26, 0.38, 0.44);
const vec3 LaneColour = vec3(0.08, 0.20, 0.46);
const vec3 DeckColour = vec3(0.80, 0.76, 0.68);
// What a unit of water keeps of each colour (red goes first), and the
// colour it scatters back in its place.
const vec3 WaterAbsorption = vec3(0.42, 0.11, 0.075);
const vec3 DeepWater = vec3(0.03, 0.24, 0.32);
// The caustics texture holds the floor's light times this, so that light
// focused up to four times that of level water still fits in a byte.
const float CausticScale = 0.25;
// Width of a grout line (world units), and the softening of its edges.
const float GroutWidth = 0.022;
const float GroutSoftness = 0.008;

// The sky in a direction: a gradient from a pale horizon to a deep zenith,
// the sun's disc and its glow. Below the horizon, the haze that the deck
// fades into far away.
vec3 sky(vec3 direction)
{
    vec3 d = normalize(direction);
    if (d.y < 0.0) {
        return Horizon;
    }
    vec3 colour = mix(Horizon, Zenith, sqrt(d.y));
    // The glow goes as the cosine to the sun to the 32nd, the disc to the
    // 1024th: powers of two, by squaring, which is cheaper than pow.
    float c = max(dot(d, sunDirection), 0.0);
    c *= c;
    c *= c;
    c *= c;
    c *= c;
    float glow = c * c;
    c = glow * glow;
    c *= c;
    c *= c;
    c *= c;
    c *= c;
    colour += SunColour * (6.0 * c + 0.22 * glow);
    return colour;
}

// How much of a grout line covers a point at u along one axis of the tiles.
float grout(float u)
{
    float across = abs(fract(u / TileSide + 0.5) - 0.5) * TileSide;
    return 1.0 - smoothstep(GroutWidth * 0.5 - GroutSoftness, GroutWidth * 0.5 + GroutSoftness, across);
}

// Tiles over a face, u and v its coordinates; lanes on the floor only.
vec3 tiles(vec2 uv, bool floorFace)
{
    vec3 colour = TileColour;
    if (floorFace) {
        // A dark lane line down the middle of every fifth tile, as pools mark
        // their lanes; it ends a tile short of each wall.
        float lane = abs(fract(uv.x / (5.0 * TileSide)) - 0.5) * 5.0 * TileSide;
        float inside = step(TileSide, uv.y) * step(uv.y, PoolSide - TileSide);
        colour = mix(colour, LaneColour, inside * (1.0 - smoothstep(0.055, 0.065, lane)));
    }
    float line = max(grout(uv.x), grout(uv.y));
    return mix(colour, GroutColour, line);
}

// The water's toll on light that crossed distance of it: each colour kept
// by its share, the rest taken over by the deep water's own colour.
vec3 throughWater(vec3 colour, float distance)
{
    vec3 kept = exp(-WaterAbsorption * distance);
    return colour * kept + DeepWater * (1.0 - kept);
}

// A point of the pool's inside (floor or wall) as it leaves it: its tiles in
// the sky's light and the sun's, the floor's share of the sun being what the
// caustics say reached it.
vec3 poolColour(vec3 p)
{
    vec3 ambient = 0.55 * mix(Horizon, Zenith, 0.5);
    if (p.y <= -PoolDepth + 1e-3) {
        vec2 at = clamp(p.xz / PoolSide, 0.0, 1.0);
        // Four filtered taps half a texel apart, a tent two texels wide: a
        // line of focused light a texel wide would otherwise stand or fall
        // on which texels a rasteriser's thinnest triangles happen to cover.
        // Mip level 0 given: derivatives are not to be had on every path
        // that comes here.
        vec2 halfTexel = 0.5 / vec2(textureSize(caustics, 0));
        float light = textureLod(caustics, at + vec2(-halfTexel.x, -halfTexel.y), 0.0).r +
                      textureLod(caustics, at + vec2(halfTexel.x, -halfTexel.y), 0.0).r +
                      textureLod(caustics, at + vec2(-halfTexel.x, halfTexel.y), 0.0).r +
                      textureLod(caustics, at + vec2(halfTexel.x, halfTexel.y), 0.0).r;
        light *= 0.25 / CausticScale;
        return tiles(p.xz, true) * (ambient + 0.6 * light * SunColour);
    }
    // A wall: lit by the sky alone, a little less towards the floor.
    bool alongX = min(p.z, PoolSide - p.z) < min(p.x, PoolSide - p.x);
    vec2 uv = vec2(alongX ? p.x : p.z, p.y + PoolDepth);
    float depthShade = 0.75 + 0.25 * clamp(1.0 + p.y / PoolDepth, 0.0, 1.0);
    return tiles(uv, false) * (ambient + 0.45 * SunColour) * depthShade;
}

// What a ray inside the water, from origin along direction, sees: the pool
// where it meets it, through the water between.
vec3 poolSeen(vec3 origin, vec3 direction)
{
    vec3 d = normalize(direction);
    float t = poolDistance(origin, d);
    return throughWater(poolColour(origin + t * d), t);
}

// Schlick's approximation of the share that a water surface reflects, for
// cosine the cosine of the angle on the air's side.
float fresnel(float cosine)
{
    float f0 = (WaterIndex - 1.0) / (WaterIndex + 1.0);
    f0 *= f0;
    float c = clamp(1.0 - cosine, 0.0, 1.0);
    return f0 + (1.0 - f0) * c * c * c * c * c;
}

// Colour to the picture: the sums above may pass 1.
vec4 picture(vec3 colour) { return vec4(clamp(colour, 0.0, 1.0), 1.0); }
