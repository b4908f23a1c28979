// The caustics pass: every point of the surface carries the sunlight that
// falls on it to where, bent by the surface's normal, it reaches the floor.
// The triangles are drawn at those points, in the floor's own coordinates.

in vec3 position;
in vec3 normal;
uniform vec3 sunDirection;  // towards the sun, unit, world space
out vec2 levelHit;          // where the light would land under level water
out vec2 hit;               // where it lands under this water

void main()
{
    vec3 down = -sunDirection;
    vec3 bent = refract(down, upwardNormal(normal), 1.0 / WaterIndex);
    bent.y = min(bent.y, -1e-3);
    vec3 level = refract(down, vec3(0.0, 1.0, 0.0), 1.0 / WaterIndex);
    hit = position.xz + bent.xz * ((position.y + PoolDepth) / -bent.y);
    levelHit = position.xz + level.xz * (PoolDepth / -level.y);
    gl_Position = vec4(hit / PoolSide * 2.0 - 1.0, 0.0, 1.0);
}
