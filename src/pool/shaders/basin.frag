// The floor and the walls where they are seen directly, not through the
// surface: from under the water and over the rim.
in vec3 world;
uniform vec3 eye;
out vec4 colour;

void main()
{
    vec3 seen = poolColour(world);
    // From under the surface, the water between the eye and the tiles.
    if (eye.y < 0.0 && world.y < 0.0) {
        seen = throughWater(seen, distance(eye, world));
    }
    colour = picture(seen);
}
