// The water's surface: the pool seen through it and the sky in it, from
// above; from below, the pool mirrored in its underside and, within the
// angle that lets light out, the sky. Software rasterisers run both sides
// of a branch for every pixel, so each side only picks its directions and
// shares: one ray into the pool and one look at the sky serve both.
in vec3 world;
in vec3 surfaceNormal;
uniform vec3 eye;
out vec4 colour;

void main()
{
    vec3 n = upwardNormal(surfaceNormal);
    vec3 view = normalize(world - eye);
    // The surface's triangles wind clockwise seen from above, so it is their
    // back that faces the sky.
    bool fromAbove = !gl_FrontFacing;
    vec3 towardEye = fromAbove ? n : -n;
    // Refraction from above: the pool through the surface, bent by its
    // normal. Reflection from below: the pool in the underside.
    vec3 intoPool = fromAbove ? refract(view, n, 1.0 / WaterIndex) : reflect(view, towardEye);
    // Reflection from above: the sky in the mirror direction (a wave's far
    // slope that would mirror the ground mirrors the sky above it instead).
    // Refraction from below: out into the air; past the critical angle
    // there is none, and the whole is reflected.
    vec3 mirrored = reflect(view, n);
    mirrored.y = abs(mirrored.y);
    vec3 escaping = refract(view, towardEye, WaterIndex);
    bool escapes = dot(escaping, escaping) > 0.0;
    vec3 toSky = fromAbove ? mirrored : (escapes ? escaping : n);
    // Fresnel: from above, the sky's share, see-through looking down and a
    // mirror at grazing angles; from below, the pool's, of the light that
    // would leave.
    float share = fresnel(max(fromAbove ? dot(-view, n) : dot(escaping, n), 0.0));
    float skyShare = fromAbove ? share : (escapes ? 1.0 - share : 0.0);
    vec3 seen = mix(poolSeen(world, intoPool), sky(toSky), skyShare);
    // The water between the eye and the underside; none above it.
    colour = picture(fromAbove ? seen : throughWater(seen, distance(eye, world)));
}
