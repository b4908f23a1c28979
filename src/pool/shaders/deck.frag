// The deck around the pool. Apart from the floor and the walls, as a
// software rasteriser would run the pool's colours for every pixel of it
// were the two one program with a branch.
in vec3 world;
uniform vec3 eye;
out vec4 colour;

void main()
{
    // Stone slabs, two tiles a side, in the sky's and the sun's light.
    float slab = max(grout(world.x * 0.5), grout(world.z * 0.5));
    vec3 stone = mix(DeckColour, 0.7 * DeckColour, slab);
    float sun = max(sunDirection.y, 0.0);
    vec3 lit = stone * (0.45 * mix(Horizon, Zenith, 0.5) + 0.7 * sun * SunColour);
    // Far away it fades into the haze below the sky's horizon.
    colour = picture(mix(lit, Horizon, smoothstep(6.0, 19.0, distance(eye, world))));
}
