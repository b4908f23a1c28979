// The water's surface: the pool seen through it and the sky in it, from
// above; from below, the pool mirrored in its underside and, within the
// angle that lets light out, the sky.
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
    if (!gl_FrontFacing) {
        // Refraction: the pool through the surface, bent by its normal.
        vec3 through = poolSeen(world, refract(view, n, 1.0 / WaterIndex));
        // Reflection: the sky in the mirror direction (a wave's far slope
        // that would mirror the ground mirrors the sky above it instead).
        vec3 mirrored = reflect(view, n);
        mirrored.y = abs(mirrored.y);
        // Fresnel: see-through looking down, a mirror at grazing angles.
        float share = fresnel(max(dot(-view, n), 0.0));
        colour = picture(mix(through, sky(mirrored), share));
        return;
    }
    vec3 towardEye = -n;
    // Reflection: the pool in the underside.
    vec3 inside = poolSeen(world, reflect(view, towardEye));
    vec3 escaping = refract(view, towardEye, WaterIndex);
    vec3 seen = inside;
    if (dot(escaping, escaping) > 0.0) {
        // Refraction out into the air: the sky, in the share that Fresnel
        // leaves; past the critical angle the whole is reflected.
        float share = fresnel(max(dot(escaping, n), 0.0));
        seen = mix(sky(escaping), inside, share);
    }
    // The water between the eye and the underside.
    colour = picture(throughWater(seen, distance(eye, world)));
}
