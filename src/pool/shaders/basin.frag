// The floor, the walls and the deck where they are seen directly, not
// through the surface: from under the water, over the rim, and the deck.
in vec3 world;
uniform vec3 eye;
out vec4 colour;

void main()
{
    const float edge = 1e-3;
    bool deck = world.x < -edge || world.x > PoolSide + edge || world.z < -edge || world.z > PoolSide + edge;
    if (deck) {
        // Stone slabs, two tiles a side, in the sky's and the sun's light.
        float slab = max(grout(world.x * 0.5), grout(world.z * 0.5));
        vec3 stone = mix(DeckColour, 0.7 * DeckColour, slab);
        float sun = max(sunDirection.y, 0.0);
        vec3 lit = stone * (0.45 * mix(Horizon, Zenith, 0.5) + 0.7 * sun * SunColour);
        // Far away it fades into the haze below the sky's horizon.
        colour = picture(mix(lit, Horizon, smoothstep(6.0, 19.0, distance(eye, world))));
        return;
    }
    vec3 seen = poolColour(world);
    // From under the surface, the water between the eye and the tiles.
    if (eye.y < 0.0 && world.y < 0.0) {
        seen = throughWater(seen, distance(eye, world));
    }
    colour = picture(seen);
}
